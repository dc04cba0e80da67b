#pragma once
#include <QString>

class OfdChildFrame;

// The verbs host programs call on an OFD window's view: tools, pages, scrolling, coordinates,
// bookmarks, text, masks and handwriting.
class OfdViewVerbs {
public:
    explicit OfdViewVerbs(OfdChildFrame& window) : m_w(window) {}

    // The current tool as a cursor state code (0 move, 1 select, 2 to 19 annotation tools).
    int CursorState();
    bool SetSelectState(int code);
    bool EnablePages(const QString& pages, bool visible, const QString& prohitText);
    bool GotoPreviousScreen();
    bool GotoNextScreen();
    // -3 centre, -2 end, -1 start, above 0 that value; 0 and below -3 leave the bar.
    bool WebSetScrollBarPos(int x, int y);
    // Index 0 width, 1 height (page units), other: the document's rotation.
    int GetPageSize(int pageNo, int index);
    // The file's size in units of 1024 bytes.
    float FileSize();
    // Six lines: Rotation, ZoomValue, CurrPageNo, ShowMode, X, Y (page position at the window's top left).
    QString GetCoordinate();
    bool SetCoordinate(const QString& text);

    QString SelectedBookMarkName();
    int GotoBookMark(const QString& name);
    // {"BookMarks":[{"BookMark":name,"Parent":""},...]}
    QString GetBookMarks();

    QString ContentText();
    // "page@x@y" per match, joined by ",".
    QString SearchText(const QString& text);
    QString GetTextPosition(int pageNo, const QString& text, bool flag, int mode);
    void FindFirst();
    // Masks over the key word's matches (0), over full-width bands (2) or over their whole
    // pages (3). Only masks are added: the words stay in the file, this is no redaction.
    bool maskKeyWord(const QString& keyWord, int mode);

    bool appendFileInOfd(const QString& file, const QString& pages);
    bool SetDisplaySignName(const QString& name);
    bool insertHandWriting(int pageNo, int x, int y, int width, int height, int sourceWidth, int sourceHeight,
                           int penWidth, const QString& points);

    // Navigation; always true.
    bool GotoFirstPage();
    bool GotoLastPage();
    bool GotoPreviousPage();
    bool GotoNextPage();

private:
    OfdChildFrame& m_w;
};
