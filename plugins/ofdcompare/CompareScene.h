#pragma once

#include "FVDocColumnView.h"

class compareChildFrame;
class QColor;

// The ring around the current difference: a colour no difference mark uses.
QColor currentDiffRing();
class CompareScenePrivate;
class FVDocument;
class QImage;

// One side of a comparison: the pages of a document in one centred column, drawn in cached
// blocks, with the comparison's difference marks over them.
class CompareScene : public FVDocColumnView {
    Q_OBJECT
public:
    // Mouse tools of setTool.
    enum enViewMouseStatus { ToolMove = 0, ToolHover = 1, ToolSelect = 3, ToolSealPlace = 4 };

    // The window argument is not kept.
    explicit CompareScene(compareChildFrame* frame, QWidget* parent = nullptr);
    ~CompareScene() override;

    // Shows `doc` (not owned); a null document leaves the view empty.
    void loadDoc(FVDocument* doc);
    // Forgets the shown document without closing it.
    void close(FVDocument* doc);

    // The current difference in page units, of record `type` (4: a layout change, not filled over);
    // page 0 for none. Shown at the next repaint.
    void setDiffLoc(int page, int x, int y, int w, int h, int type = 0);
    // `list` is the workspace's QList<_diff_loc>, not owned; read at every repaint.
    void sharedDiffArea(void* list);
    // The page at 72 dpi with its marks, for the report; a new image the caller deletes, or null.
    QImage* getDiffPage(int page);
    void cacheDiffImage(int page, QImage* image);
    bool hasCacheDiffImage(int page) const;

    // The private part, for the view's own sources and their tests; null before loadDoc.
    CompareScenePrivate* d_func() const { return d; }

protected:
    FVDocColumnViewPrivate* columnPrivate() const override;
    const char* logTag() const override { return "CompareScene"; }

private:
    CompareScenePrivate* d = nullptr;
};
