#pragma once
#include "FVAnnotPanel.h"

// The PDF window's annotation pen panel: the document windows' one panel class.
using FVAnnotPanel_Pdf = FVAnnotPanel;
