/*
 * Ties a comparison pane to its document through a private part that holds the page source, the
 * shared difference list, the current difference and the cached page images. loadDoc creates that
 * part, and the setters store nothing while there is none. Loading again or closing discards it,
 * so the list and the current difference must be set anew afterwards.
 */
#include "CompareScene.h"
#include "CompareScenePrivate.h"

#include "FVDocViewTools.h"
#include "FVDocument.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <memory>

int CompareDocSource::pageCount() const { return doc->getPageCount(); }

QSize CompareDocSource::pageSize(int page) const { return doc->getPageSize(page); }

QImage CompareDocSource::renderRegion(int page, const QRectF& unitRect, float scale, const QSize& pixels)
{
    Q_UNUSED(scale);
    Q_UNUSED(pixels);
    // The returned image is owned here and deleted on return; a failed render becomes a null
    // QImage.
    std::unique_ptr<QImage> image(doc->getPageImage(page, unitRect));
    return image ? *image : QImage();
}

// The base receives the address of m_source before that member is constructed, so its constructor
// may keep the pointer but not call through it.
CompareScenePrivate::CompareScenePrivate(CompareScene* view, FVDocument* document)
    : FVDocColumnViewPrivate(view, &m_source), q(view), doc(document), m_source(document)
{
    // Marks are sized with the document's scale: keep it the view's from the start.
    doc->setScale(scale);
}

void CompareScenePrivate::scaleApplied(float s) { doc->setScale(s); }

CompareScene::CompareScene(compareChildFrame* frame, QWidget* parent) : FVDocColumnView(parent)
{
    Q_UNUSED(frame);
}

CompareScene::~CompareScene() { delete d; }

FVDocColumnViewPrivate* CompareScene::columnPrivate() const { return d; }

void CompareScene::loadDoc(FVDocument* doc)
{
    // Reads the old private part, so this must precede the delete. Reloading the same document
    // keeps its connection, which Qt::UniqueConnection below then does not double.
    if (d && d->doc && d->doc != doc)
        disconnect(d->doc, nullptr, this, nullptr);
    delete d;
    d = nullptr;
    if (!doc)
        return;
    connect(doc, &FVDocument::pageLoaded, this, &CompareScene::onPageLoaded, Qt::UniqueConnection);
    // Stored before the first pass: pages it renders report their size to this part.
    d = new CompareScenePrivate(this, doc);
    d->updatePageSize(1, 10);
    d->loadPageSize(1);
    const FVTheme* theme = FVThemeManager::instance()->theme();
    FVTool::setModelSkin(this, theme ? theme->resource(QStringLiteral("qss/qscrollbar_common.qss")) : QString());
}

void CompareScene::close(FVDocument* doc)
{
    Q_UNUSED(doc);
    delete d;
    d = nullptr;
    viewport()->update();
}

void CompareScene::setDiffLoc(int page, int x, int y, int w, int h, int type)
{
    if (d)
        d->curDiff = _diff_loc{page, x, y, w, h, type};
    viewport()->update();
}

void CompareScene::sharedDiffArea(void* list)
{
    if (d)
        d->sharedDiff = static_cast<QList<_diff_loc>*>(list);
}

void CompareScene::cacheDiffImage(int page, QImage* image)
{
    // The deep copy leaves the caller free to change or delete its image; a second image for the
    // same page replaces the first.
    if (d && image)
        d->diffImages.insert(page, image->copy());
}

bool CompareScene::hasCacheDiffImage(int page) const { return d && d->diffImages.contains(page); }
