// What printing asks of a document window.
#include "FVFixedChildFrame.h"
#include "FVMainWindow.h"

// Answers printing's questions about the document, current page, page count and print right from
// the window's own getters, and verifies signatures beforehand when the main window's setting asks
// for it.
FVDocument* FVFixedChildFrame::printedDocument() const { return getDoc(); }

int FVFixedChildFrame::printedCurrentPage() const { return getCurPageNo(); }

int FVFixedChildFrame::printedPageCount() const { return getPageCount(); }

bool FVFixedChildFrame::windowAllowsPrint() const { return PrintRight(); }

void FVFixedChildFrame::verifySignaturesBeforePrint()
{
    if (!m_mainWindow)
        return;
    // An answer that does not convert to true skips the check.
    if (!m_mainWindow->dynamicCall(QStringLiteral("getSettingValue"), {QStringLiteral("CeckSignOnPrint")}).toBool())
        return;
    autoVerifySign();
}
