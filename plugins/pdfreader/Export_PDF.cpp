/*
 * Gives the shared export dialog its target numbers, leaving out 1.
 */
#include "Export_PDF.h"

Export_PDF::Export_PDF(FVFixedChildFrame* window) : Export(window, {0, 2, 3, 4, 5, 6}) {}
