#pragma once
#include "FVNaviDock.h"

class FVDocViewScene;
class FVThumbNailView_Pdf;
class FVSignatureView_Pdf;

// The navigation dock of the PDF window: a tab bar beside a stack of five views (outline,
// thumbnails, annotations, signatures, attachments), collapsible to its tab bar. The views
// live from the start.
class FVNaviPanel_Pdf : public FVNaviDock {
    Q_OBJECT
public:
    enum { ViewCount = 5, LogoTab = 5 };

    FVNaviPanel_Pdf(FVDocViewScene* scene, const QString& title, QWidget* parent,
                    Qt::WindowFlags flags = Qt::WindowFlags());

    // Moves the thumbnail selection to a page, whichever view is current.
    void setThumbnailPage(long page, QPointF pos) override;
    // Renders the thumbnails in view again, whichever view is current.
    void updateThumbnailView() override;
    // The PDF panel has no custom tags to export or import: both change nothing.
    void setExportEnabled(bool enabled);
    void setImportEnabled(bool enabled);

public slots:
    // A save while the signature view shows: its list is built again.
    void documentSaveEvent();

protected:
    QList<FVPanelView*> createViews() override;

private:
    FVDocViewScene* m_scene;
    FVThumbNailView_Pdf* m_thumbView = nullptr;
    FVSignatureView_Pdf* m_signatureView = nullptr;
};
