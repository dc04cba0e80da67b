#ifndef OPGSCENE_H
#define OPGSCENE_H

#include "FVDocColumnView.h"

class OPGChildFrame;
class OPGDocument;
class OPGScenePrivate;

// The package window's page view: every page of a package in one centred column, zoomed,
// scrolled and drawn from cached tiles. Page numbers are the package's, from 1; "page units"
// are the core's page sizes at scale 1; the scale gives view pixels per page unit.
class OPGScene : public FVDocColumnView
{
    Q_OBJECT
public:
    // Mouse tools of setTool.
    enum enViewMouseStatus { ToolMove = 0, ToolSignHover = 1, ToolSelect = 3, ToolSealPlace = 4 };

    // The window argument is not kept.
    explicit OPGScene(OPGChildFrame* frame, QWidget* parent = nullptr);
    ~OPGScene() override;

    // Shows `doc` (not owned; it must outlive the view or be followed by no further calls).
    void loadDoc(OPGDocument* doc);
    // Re-reads known page sizes and lays out again after the package changed.
    void reset();

    // The private part, for the view's own sources and their tests; null before loadDoc.
    OPGScenePrivate* d_func() const { return d; }

signals:
    void signFinished();
    void rightSignMenu(QPoint globalPos, QString provider);
    void addSignatureSuccess(QString sealName);

protected:
    FVDocColumnViewPrivate* columnPrivate() const override;
    const char* logTag() const override { return "OPGScene"; }
    void paintEvent(QPaintEvent* event) override;
    // Escape also ends full-screen reading when the key reaches the view itself.
    void keyPressEvent(QKeyEvent* event) override;

private:
    OPGScenePrivate* d = nullptr;
};

#endif
