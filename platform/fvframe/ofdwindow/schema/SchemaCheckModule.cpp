// The entry the OFD window calls to run the compliance check, found by name when the check is
// first asked for, so that this library and Qt's XML Patterns library load only then.
#include "SchemaCheckDlg.h"

#include <QString>
#include <QWidget>

// Checks the package at `path` in a modal dialog over `parent`; returns when the dialog closes.
extern "C" Q_DECL_EXPORT void fvOfdSchemaCheck(const QString& path, QWidget* parent)
{
    SchemaCheckDlg dlg(path, parent);
    dlg.exec();
}
