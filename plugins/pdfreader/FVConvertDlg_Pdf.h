#pragma once
#include "FVConvertDlg.h"

// The batch conversion dialog of the PDF reader: the conversion dialog under the PDF name; a
// result link opens a converted document in the suite and a folder in the desktop's file manager.
class FVConvertDlg_Pdf : public FVConvertDlg {
    Q_OBJECT
public:
    using FVConvertDlg::FVConvertDlg;
};
