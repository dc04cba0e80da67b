#pragma once

class FVDocument;
class QWidget;

// What printing asks of the window whose document it prints; the document windows implement it,
// so that printing knows no window class.
class FVPrintWindow {
public:
    virtual ~FVPrintWindow() = default;

    // The window itself: parent of the print controller, its dialog and its messages.
    virtual QWidget* printWidget() = 0;
    // The document printed, or null without one.
    virtual FVDocument* printedDocument() const = 0;
    // The page shown (from 1) and the page count, 0 without a document.
    virtual int printedCurrentPage() const = 0;
    virtual int printedPageCount() const = 0;
    // The window's own print policy beside the document's "PermsPrint".
    virtual bool windowAllowsPrint() const = 0;
    // Verifies the document's signatures before a job when the user's settings ask for it.
    virtual void verifySignaturesBeforePrint() = 0;
    // A job starts or has ended.
    virtual void printStarted() = 0;
    virtual void printEnded() = 0;
};
