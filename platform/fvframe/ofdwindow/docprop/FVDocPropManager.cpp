/*
 * Runs the dialog modally from the stack; exec() returns before its destruction.
 */
#include "FVDocPropManager.h"

#include "FVDocPropDialog.h"

FVDocPropManager::FVDocPropManager(QObject* parent) : QObject(parent) {}

void FVDocPropManager::showDocumentSet()
{
    FVDocPropDialog dlg(nullptr);
    dlg.exec();
}
