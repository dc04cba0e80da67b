// Start-up of a program that links the desktop document library (what every window of the
// suite loads): it returns as soon as main runs, so its time is the dynamic linker's and the
// libraries' own start. bench_render runs it in its start-up section. Not a user command.
#include "FVDocManager.h"

int main()
{
    // Named, not called: the library stays linked (--as-needed) without doing anything.
    FVDocManager* (*volatile instance)() = &FVDocManager::instance;
    return instance ? 0 : 1;
}
