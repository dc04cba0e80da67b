/*
 * Builds the export dialog and, once its button is pressed, runs one conversion of the window's
 * document. The constructor wires the type box to the DPI box and the button to accept(), while
 * the setters let a caller fill in range, folder and type beforehand. accept() checks document and
 * folder, turns the widgets into a source path, target path, page range and scale, and hands them
 * to FVDocManager::documentConvert. A non-zero result is shown and leaves the dialog open; zero
 * closes it through the base class.
 */
#include "Export.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVMessageBox.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

Export::Export(FVFixedChildFrame* frame) : FVDialog(frame), m_frame(frame)
{
    setObjectName(QStringLiteral("Export"));
    setWindowTitle(tr("导出"));
    auto* body = new QWidget;
    m_type = new QComboBox(body);
    m_type->setObjectName(QStringLiteral("typeCombo"));
    // The order matters: index 2 and above counts as an image type, both when the DPI box is
    // enabled and in accept(). A new document format therefore has to go before JPG, with both
    // comparisons moved along.
    m_type->addItems({"OFD", "PDF", "JPG", "PNG", "BMP", "TIFF"});
    m_dpi = new QComboBox(body);
    m_dpi->setObjectName(QStringLiteral("DPICombo"));
    m_dpi->addItems({"72", "96", "144", "200", "300"});
    // The box starts on OFD, and the handler connected further down sees later changes only, so
    // the initial disabled state has to be set by hand.
    m_dpi->setEnabled(false);
    // The three radio buttons share body as parent, which makes them mutually exclusive without a
    // button group.
    m_all = new QRadioButton(tr("全部页面"), body);
    m_all->setChecked(true);
    m_current = new QRadioButton(tr("当前页面"), body);
    m_assign = new QRadioButton(tr("指定页面："), body);
    m_range = new QLineEdit(body);
    m_range->setObjectName(QStringLiteral("assignPage"));
    m_range->setPlaceholderText(tr("请输入页面范围如：1,3,5-8"));
    m_folder = new QLineEdit(body);
    m_folder->setObjectName(QStringLiteral("savePath"));
    auto* browse = new QPushButton(tr("浏览"), body);
    auto* ok = new QPushButton(tr("导出"), body);
    ok->setObjectName(QStringLiteral("dlgOK"));

    auto* form = new QFormLayout;
    form->addRow(tr("导出类型："), m_type);
    form->addRow(tr("DPI："), m_dpi);
    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(m_assign);
    rangeRow->addWidget(m_range, 1);
    rangeRow->addWidget(new QLabel(tr("（共%1页）").arg(frame ? frame->getPageCount() : 0), body));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(browse);
    auto* box = new QVBoxLayout(body);
    box->addLayout(form);
    box->addWidget(m_all);
    box->addWidget(m_current);
    box->addLayout(rangeRow);
    box->addWidget(new QLabel(tr("保存路径"), body));
    box->addLayout(folderRow);
    box->addWidget(ok, 0, Qt::AlignRight);
    setCentralWidget(body);

    connect(m_type, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { m_dpi->setEnabled(i >= 2); });
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString dir = QFileDialog::getExistingDirectory(this, tr("选择保存路径"), m_folder->text());
        // A cancelled picker returns an empty string; the folder already entered is then kept.
        if (!dir.isEmpty())
            m_folder->setText(dir);
    });
    connect(ok, &QPushButton::clicked, this, &Export::accept);
}

void Export::setPageArea(const QString& range)
{
    m_range->setText(range);
    // Checking this button also unchecks the other two, so the given range takes effect at once in
    // selectedRange().
    m_assign->setChecked(true);
}

QString Export::pageArea() const
{
    return m_range->text();
}

void Export::setSavePath(const QString& folder)
{
    m_folder->setText(folder);
}

void Export::setType(const QString& type)
{
    // The box is not editable, so a text that matches no item exactly, such as lower-case "pdf",
    // leaves the selection unchanged.
    m_type->setCurrentText(type);
}

// Gives the page range in the form passed to the conversion: one number for the current page, the
// typed text for a chosen range, "*" for all pages. The typed text is only trimmed here; a bad
// range shows up as result 4 of the conversion.
QString Export::selectedRange() const
{
    if (m_current->isChecked())
        return QString::number(m_frame ? m_frame->getCurPageNo() : 1);
    if (m_assign->isChecked())
        return m_range->text().trimmed();
    return QStringLiteral("*");
}

// Works on the saved file: unsaved changes are not exported.
void Export::accept()
{
    FVDocument* doc = m_frame ? m_frame->getDoc() : nullptr;
    if (!doc)
        return;
    if (m_folder->text().isEmpty() || !QFileInfo(m_folder->text()).isDir()) {
        FVMessageBox::information(this, tr("提示"), tr("请选择保存路径！"), FVMessageBox::Ok,
                                  FVMessageBox::Information);
        return;
    }
    // The file name may be a plain path or a file URL; both come out as a local path.
    const QString source = QUrl::fromUserInput(doc->fileName()).toLocalFile();
    const QString suffix = m_type->currentText().toLower();
    const bool image = m_type->currentIndex() >= 2;
    // An image target is named "1", giving for example 1.png; for OFD and PDF a title of
    // "report.ofd" gives report.pdf or report.ofd.
    const QString name = image ? QStringLiteral("1") : QFileInfo(m_frame->getTitle(2)).baseName();
    const QString target = QDir(m_folder->text()).filePath(name + '.' + suffix);
    // 96 DPI is scale 1, so 144 gives 1.5 and 72 gives 0.75. Document formats pass 0, as the DPI
    // box does not apply to them.
    const float scale = image ? m_dpi->currentText().toFloat() / 96.0f : 0.0f;
    const int rc = FVDocManager::documentConvert(source, target, QFileInfo(source).suffix(), suffix, 1,
                                                 selectedRange(), scale);
    if (rc != 0) {
        FVMessageBox::information(this, tr("错误"), rc == 4 ? tr("页面范围无效") : tr("导出失败"),
                                  FVMessageBox::Ok, FVMessageBox::Information);
        return;
    }
    FVDialog::accept();
}
