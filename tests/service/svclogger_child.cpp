// A second logger process: logs argv[2] lines under the name part argv[1], prints its semaphore id,
// then stops its logger.
#include "CLogger.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc < 3)
        return 2;
    const int count = std::atoi(argv[2]);
    CLogger::Instance()->SetLogDir(argv[1]);
    std::printf("%d\n", CLogger::Instance()->semaphoreId());
    std::fflush(stdout);
    for (int i = 0; i < count; ++i)
        LogLogA(1, "%s line %d", argv[1], i);
    CLogger::Release();
    return 0;
}
