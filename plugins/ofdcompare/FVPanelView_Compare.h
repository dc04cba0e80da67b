#pragma once
#include "FVPanelView.h"

// Base of the result dock's view: the navigation views' base (close button, refresh).
using FVPanelView_Compare = FVPanelView;
