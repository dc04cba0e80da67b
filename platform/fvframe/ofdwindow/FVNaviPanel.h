#pragma once
#include "FVNaviDock.h"

#include <QPointF>

class FVDocViewScene;

// The navigation dock of the OFD window: a narrow bar of view tabs and, while open, the
// stack of views beside it. Each view is built the first time it is shown.
class FVBookMarkView;
class FVCustomTagView;
class FVOutLineView;
class FVAnnotView;
class FVAttachedView;
class FVMapLayerView;
class FVModifyView;
class FVMultiDocView;
class FVSignatureView;
class FVThumbNailView;
class FVNaviPanel : public FVNaviDock
{
    Q_OBJECT
public:
    enum { ViewCount = 10 };

    FVNaviPanel(FVDocViewScene* view, const QString& title, QWidget* parent,
                Qt::WindowFlags flags = Qt::WindowFlags());
    ~FVNaviPanel() override;

    void setExportEnabled(bool on);
    void setImportEnabled(bool on);
    // The bookmark view; null until it is first shown. So are the other views.
    FVBookMarkView* getBookMarkView() const { return m_bookMarkView; }

    void setThumbnailPage(long page, QPointF pos) override;
    void updateThumbnailView() override;

    bool exportEnabled() const { return m_exportEnabled; }
    bool importEnabled() const { return m_importEnabled; }
    FVThumbNailView* thumbNailView() const { return m_thumbView; }
    FVOutLineView* outLineView() const { return m_outlineView; }
    FVCustomTagView* customTagView() const { return m_customTagView; }
    FVSignatureView* signatureView() const { return m_signatureView; }
    FVAnnotView* annotView() const { return m_annotView; }
    FVMapLayerView* layerView() const { return m_layerView; }
    FVMultiDocView* multiDocView() const { return m_multiDocView; }
    FVModifyView* modifyView() const { return m_modifyView; }
    FVAttachedView* attachedView() const { return m_attachedView; }

public slots:
    // A save while the signature view shows renews its results.
    void documentSaveEvent();

protected:
    // 0 outline .. 9 attachments.
    FVPanelView* createView(int index) override;

private:
    FVDocViewScene* m_view;
    bool m_exportEnabled = true;
    bool m_importEnabled = true;
    FVCustomTagView* m_customTagView = nullptr;
    FVOutLineView* m_outlineView = nullptr;
    FVThumbNailView* m_thumbView = nullptr;
    FVBookMarkView* m_bookMarkView = nullptr;
    FVSignatureView* m_signatureView = nullptr;
    FVAnnotView* m_annotView = nullptr;
    FVMapLayerView* m_layerView = nullptr;
    FVMultiDocView* m_multiDocView = nullptr;
    FVModifyView* m_modifyView = nullptr;
    FVAttachedView* m_attachedView = nullptr;
};
