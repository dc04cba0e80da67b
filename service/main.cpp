// FVComponentClient: the background print service that other programs drive through shared memory.
#include "CLogger.h"
#include "FolvaneService.h"
#include "FVUtil.h"

#include <QtGlobal>

int main(int argc, char* argv[])
{
    // A background service shows nothing: without any display it runs off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    FVUtil_avoidOpenGL();
    int rc;
    if (FolvaneService::isJob()) {
        rc = FolvaneService::runJob(argc, argv);
        CLogger::Release();
        return rc;
    }
    {
        FolvaneService service(argc, argv);
        rc = service.exec();
    }
    // Every queued log line is written before the process ends.
    CLogger::Release();
    return rc;
}
