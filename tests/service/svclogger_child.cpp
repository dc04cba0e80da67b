// A second logger process: logs argv[2] lines under the name part argv[1], then stops its logger.
#include "CLogger.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc < 3)
        return 2;
    const int count = std::atoi(argv[2]);
    CLogger::Instance()->SetLogDir(argv[1]);
    for (int i = 0; i < count; ++i)
        LogLogA(1, "%s line %d", argv[1], i);
    CLogger::Release();
    return 0;
}
