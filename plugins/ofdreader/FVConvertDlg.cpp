/*
 * Turns the batch dialog into a format converter driven by a table of source and target pairs. The
 * combo box shows one item per table row, and its current index is the key from which the source
 * format, target format, picker filter and file suffixes are derived. The base class calls runOn()
 * for each listed file, which passes one conversion to FVDocManager.
 */
#include "FVConvertDlg.h"
#include "FVDocManager.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
struct Kind
{
    int source;
    int target;
    const char* text;
};
// The row number doubles as combo index and as the value of kind(), so reordering or inserting
// rows changes what kind() means to callers.
const Kind kKinds[] = {
    {0, 4, "OFD转PDF"}, {0, 5, "OFD转PNG"}, {0, 6, "OFD转JPG"}, {4, 0, "PDF转OFD"}, {4, 5, "PDF转PNG"},
    {4, 6, "PDF转JPG"}, {5, 0, "PNG转OFD"}, {5, 4, "PNG转PDF"}, {6, 0, "JPG转OFD"}, {6, 4, "JPG转PDF"},
};

QString suffixOf(int format)
{
    switch (format) {
    case 0: return QStringLiteral("ofd");
    case 4: return QStringLiteral("pdf");
    case 5: return QStringLiteral("png");
    default: return QStringLiteral("jpg");
    }
}

QString filterOf(int format)
{
    switch (format) {
    case 0: return QStringLiteral("版式文档(*.ofd)");
    case 4: return QStringLiteral("PDF文档(*.pdf)");
    case 5: return QStringLiteral("图片(*.png)");
    default: return QStringLiteral("图片(*.jpg *.jpeg)");
    }
}
} // namespace

FVConvertDlg::FVConvertDlg(FVMainWindow* mainWindow, int source, int target)
    : FVBatchFileDlg(mainWindow, tr("格式转换"))
{
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("convertKind"));
    int preset = 0;
    for (int i = 0; i < int(sizeof kKinds / sizeof kKinds[0]); ++i) {
        m_kind->addItem(QString::fromUtf8(kKinds[i].text));
        // For example, source 4 with target 5 selects row 4, PDF to PNG; a pair missing from the
        // table, such as 5 and 6, keeps row 0.
        if (kKinds[i].source == source && kKinds[i].target == target)
            preset = i;
    }
    m_kind->setCurrentIndex(preset);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("转换类型"), this));
    row->addWidget(m_kind, 1);
    optionsLayout()->addLayout(row);
    connect(m_kind, qOverload<int>(&QComboBox::currentIndexChanged), this, &FVConvertDlg::onKindChanged);
    // The preset was selected before the signal was connected, so the filter has to be set once by
    // hand.
    onKindChanged();
    // Uses the source format of the selected row, which differs from the argument when the pair
    // was not found.
    listActiveDocument(sourceFormat());
}

int FVConvertDlg::kind() const
{
    return m_kind->currentIndex();
}

int FVConvertDlg::sourceFormat() const
{
    return kKinds[kind()].source;
}

int FVConvertDlg::targetFormat() const
{
    return kKinds[kind()].target;
}

// Affects later picks only; files already in the list stay there.
void FVConvertDlg::onKindChanged()
{
    setFileFilter(filterOf(sourceFormat()));
}

// Images become one page each; pages become one image each, numbered after the file's name.
bool FVConvertDlg::runOn(const QString& file, QString* error)
{
    // completeBaseName() drops just the last suffix: "report.v2.ofd" converted to PDF becomes
    // report.v2.pdf.
    const QString target = QDir(outputFolder()).filePath(QFileInfo(file).completeBaseName() + '.'
                                                         + suffixOf(targetFormat()));
    // The source suffix follows the chosen kind, not the file's name, so a .jpeg file is passed on
    // as "jpg".
    const int rc = FVDocManager::documentConvert(file, target, suffixOf(sourceFormat()), suffixOf(targetFormat()));
    if (rc != 0 && error)
        *error = rc == 2 ? tr("文档已加密") : tr("转换失败（%1）").arg(rc);
    return rc == 0;
}
