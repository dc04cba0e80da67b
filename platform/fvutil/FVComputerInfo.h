#pragma once
#include <QString>

class FVComputerInfo
{
public:
    static FVComputerInfo* instance();
    // MD5 text identifying this machine; stable across runs.
    QString getMachineCodeMd5() const;

private:
    FVComputerInfo() = default;
};
