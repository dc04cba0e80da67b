/*
 * Dialog that exports the frame's document as a document, as text or as page images. The type list
 * is built from codes that index kTypes, and the chosen code decides the suffix, the target names
 * and whether the DPI list applies. On OK it works out the files the export will write, has
 * FVWriteTargets clear them, and only then starts the task on the frame.
 */
#include "Export.h"
#include "FVFixedChildFrame.h"
#include "FVDocManager.h"
#include "FVUtil.h"
#include "FVWriteTargets.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
// The type list: entries 3 and on are page images, written as "1.<suffix>" in the folder.
const char* const kTypes[] = {"OFD", "PDF", "TXT", "JPG", "PNG", "BMP", "TIFF"};
const int kFirstImageType = 3;

QHBoxLayout* labelledRow(QLabel* label, QComboBox* combo)
{
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("min-width:%1px;max-width:%2px;").arg(FVUtil_scalePixel(70)).arg(FVUtil_scalePixel(70)));
    // The combo's default delegate ignores style sheet rules for the list items; this one follows
    // them.
    combo->setItemDelegate(new QStyledItemDelegate);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(combo);
    row->addStretch();
    return row;
}
} // namespace

// Offers every entry of kTypes in its own order.
Export::Export(FVFixedChildFrame* frame) : Export(frame, {0, 1, 2, 3, 4, 5, 6}) {}

// typeCodes sets both which types are offered and their order, so a combo position is not a type
// code: with {1, 4} the second entry is PNG, code 4. typeCodeAt translates between the two.
Export::Export(FVFixedChildFrame* frame, const QList<int>& typeCodes) : FVExportDlgBase(frame), m_typeCodes(typeCodes)
{
    setObjectName(QStringLiteral("Export"));
    setWindowTitle(tr("导出"));
    auto* top = new QWidget;
    auto* box = new QVBoxLayout(top);
    box->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(tr("类型"), top);
    caption->setObjectName(QStringLiteral("label_2"));
    m_typeCombo = new QComboBox(top);
    m_typeCombo->setObjectName(QStringLiteral("typeCombo"));
    for (int code : m_typeCodes)
        m_typeCombo->addItem(QString::fromLatin1(kTypes[qBound(0, code, 6)]));
    m_DPICombo = new QComboBox(top);
    m_DPICombo->setObjectName(QStringLiteral("DPICombo"));
    m_DPICombo->addItems({"72", "96", "144", "200", "300"});
    m_DPICombo->setEnabled(false);
    auto* typeLabel = new QLabel(tr("导出类型："), top);
    typeLabel->setObjectName(QStringLiteral("typeLabel"));
    auto* dpiLabel = new QLabel(tr("DPI："), top);
    dpiLabel->setObjectName(QStringLiteral("DPILabel"));
    box->addWidget(caption);
    box->addLayout(labelledRow(typeLabel, m_typeCombo));
    box->addLayout(labelledRow(dpiLabel, m_DPICombo));
    buildForm(top, 480, 425, 331);
    // Connects the on_<object name>_<signal> slots by searching the dialog's descendants, so it
    // runs after the named widgets are in place. Renaming one of them would leave its slot
    // unconnected.
    QMetaObject::connectSlotsByName(this);
}

int Export::typeCodeAt(int entry) const
{
    // -1 stands for no valid entry, such as a combo without a selection.
    return entry >= 0 && entry < m_typeCodes.size() ? m_typeCodes.at(entry) : -1;
}

void Export::on_typeCombo_currentIndexChanged(int position)
{
    // The -1 of an invalid entry is below kFirstImageType too, so it also disables the DPI list.
    m_DPICombo->setEnabled(typeCodeAt(position) >= kFirstImageType);
}

// The exporter takes the format from the target's suffix; the name keeps every dot but the last.
// Nothing is written over the open document, nor over an existing file the user did not agree
// to replace.
void Export::on_dlgOK_clicked()
{
    if (!readyToStart())
        return;
    const int type = typeCodeAt(m_typeCombo->currentIndex());
    if (type < 0)
        return;
    const QString suffix = QString::fromLatin1(kTypes[qBound(0, type, 6)]).toLower();
    const bool image = type >= kFirstImageType;
    const QDir folder(savePath());
    // A title "report.v2.ofd" exported as PDF becomes "report.v2.pdf"; images start from the fixed
    // name "1".
    const QString name = image ? QStringLiteral("1") : QFileInfo(m_frame->getTitle(2)).completeBaseName();
    const QString path = folder.filePath(name + QLatin1Char('.') + suffix);
    // Page images are written as "<page>.<suffix>", one per page of the range.
    QStringList targets;
    if (image) {
        // The path handed to the exporter names only "1.<suffix>", so the real outputs are listed
        // from the page range: pages 2 and 3 as PNG are checked as "2.png" and "3.png".
        for (int page : FVDocManager::parseRange(pageRange(), m_frame->getPageCount()))
            targets << folder.filePath(QStringLiteral("%1.%2").arg(page).arg(suffix));
    } else {
        targets << path;
    }
    if (!FVWriteTargets::mayWrite(this, targets))
        return;
    // Images are reported by their folder, since there can be several; a document or text export
    // is reported by its one file.
    setWrittenTo(image ? folder.absolutePath() : QFileInfo(path).absoluteFilePath());
    // The DPI matters for page images only; the other types pass 0.
    const int dpi = image ? m_DPICombo->currentText().toInt() : 0;
    startTask(m_frame->startExportFile(path, 1, dpi, pageRange(), 255));
}
