/*
 * Adds the content choice to the base print dialog and turns it into render flags. The combo box
 * keeps the flags as item data, so contentFlags() reads them from the current entry and the
 * preview is painted with the same value.
 */
#include "FVPrintDialog_Pdf.h"

#include "FVPrintPreview.h"
#include "FVUtil.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QStyledItemDelegate>

namespace {

// The content choices in box order, with their render flags.
const struct {
    // FVPrintSet_Pdf::setContentFlg() selects these entries by index, so a change of order must be
    // made there too.
    const char* text;
    int flags;
} kContents[] = {{"正文", 0x01}, {"正文和批注", 0x0b}, {"仅表单域", 0x08}, {"表单域和批注", 0x0a}};

const int kGreyFlag = 0x10;

} // namespace

FVPrintDialog_Pdf::FVPrintDialog_Pdf(FVDocument* document, QWidget* parent)
    : FVAbstractPrintDialog(parent), m_document(document)
{
    initPrintContent(contentGroupLayout());
}

FVPrintDialog_Pdf::~FVPrintDialog_Pdf() = default;

void FVPrintDialog_Pdf::initPrintContent(QLayout* layout)
{
    m_content = new QComboBox(this);
    m_content->setObjectName(QStringLiteral("printContent"));
    for (const auto& c : kContents)
        m_content->addItem(tr(c.text), c.flags);
    m_content->setItemDelegate(new QStyledItemDelegate(m_content));
    if (layout) {
        layout->addWidget(m_content);
        layout->setSpacing(FVUtil_scalePixel(20));
        if (auto* box = qobject_cast<QBoxLayout*>(layout))
            box->addStretch();
    }
    // Preselects body and annotations before the signal is connected, so setting the default does
    // not start a preview update during construction.
    m_content->setCurrentIndex(1);
    connect(m_content, qOverload<int>(&QComboBox::currentIndexChanged), this, &FVAbstractPrintDialog::updatePreview);
}

int FVPrintDialog_Pdf::contentFlags() const
{
    const int flags = m_content && m_content->currentIndex() >= 0 ? m_content->currentData().toInt() : 0;
    // Grey is one more bit on top of the choice: 0x0b becomes 0x1b.
    return grayPrint() ? flags | kGreyFlag : flags;
}

void FVPrintDialog_Pdf::updatePreviewImg(int page, QLabel* label)
{
    FVPrintPreview::paint(*this, m_document, page, label, contentFlags(), {});
}
