#pragma once
// The views of the PDF window's navigation panel: the frame's shared views, three of them
// with what differs for PDF.
#include "FVAnnotView.h"
#include "FVAttachedView.h"
#include "FVCustomTagDialogs.h"
#include "FVOutLineView.h"
#include "FVPanelView.h"
#include "FVSignatureView.h"
#include "FVThumbNailView.h"

using FVPanelView_Pdf = FVPanelView;
using FVAnnotView_Pdf = FVAnnotView;
using FVAttachedView_Pdf = FVAttachedView;
using FVOutlineInputDialog_Pdf = FVCustomTagInputDialog;

// The outline: a click goes straight to the entry's link page and position.
class FVOutLineView_Pdf : public FVOutLineView {
    Q_OBJECT
public:
    FVOutLineView_Pdf(FVDocViewScene* scene, QWidget* parent);

public slots:
    // Nothing for a link without a page; a link without a position shows its page from the top.
    void on_outlineItemClicked(QTreeWidgetItem* item, int column) override;
};

// The signatures with the verdict on top, told apart as signature fields or seals.
class FVSignatureView_Pdf : public FVSignatureView {
    Q_OBJECT
public:
    FVSignatureView_Pdf(FVDocViewScene* scene, QWidget* parent);

    // The top line's verdict for a state: 1 valid, 2 validity unknown, anything else invalid.
    static QString verdictText(int state);

public slots:
    // A top-level row turns the view to its signature's first page and position.
    void onItemClicked(QTreeWidgetItem* item, int column) override;

protected:
    // Every signature is listed, one top-level row per signature index.
    QTreeWidgetItem* signatureRow(int index, const FVSignatureInfo& s) override;
};

// The page thumbnails without a page menu; dragging a thumbnail still moves its page.
class FVThumbNailView_Pdf : public FVThumbNailView {
    Q_OBJECT
public:
    FVThumbNailView_Pdf(FVDocViewScene* scene, QWidget* parent);

public slots:
    void onCustomContextMenuRequested(QPoint pos) override;
};
