/*
 * Batch dialog that converts a list of files between OFD, PDF, PNG and JPG on a worker thread. The
 * type combo picks a row of kKinds, which sets m_source and m_target; the table keeps each file's
 * full path in the first column's user data and its state as a label in the second. OK collects
 * the unfinished rows as jobs, has their outputs cleared and starts the worker, or cancels it
 * while it runs. The worker's signals carry the source path, by which setStatus finds the rows.
 */
#include "FVConvertDlg.h"
#include "FVBatchDlgUtil.h"
#include "FVConvertThread.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVFixedChildFrame.h"
#include "FVGlobalManager.h"
#include "FVLauncher.h"
#include "FVMainWindow.h"
#include "FVThemeManager.h"
#include "FVUtil.h"
#include "FVWriteTargets.h"
#include "ui_FVConvertDlg.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

namespace {
// One conversion on offer. The format codes are those of FVBatchDlgUtil::filterOf: 0 OFD, 4 PDF, 5
// PNG, 6 JPG.
struct Kind
{
    int source;
    int target;
    const char* listed;  // suffix of the files listed
    const char* written; // suffix of the outputs
};
// The row number is used directly as the index of convertTypeCombo, so rows and combo entries must
// keep the same order.
const Kind kKinds[] = {
    {0, 4, "ofd", ".pdf"}, {0, 5, "ofd", ".png"}, {0, 6, "ofd", ".jpg"}, {4, 0, "pdf", ".ofd"}, {4, 5, "pdf", ".png"},
    {4, 6, "pdf", ".jpg"}, {5, 0, "png", ".ofd"}, {5, 4, "png", ".pdf"}, {6, 0, "jpg", ".ofd"}, {6, 4, "jpg", ".pdf"},
};
const int kKindCount = int(sizeof kKinds / sizeof kKinds[0]);

const char* writtenSuffix(int target)
{
    switch (target) {
    case 0: return ".ofd";
    case 4: return ".pdf";
    case 5: return ".png";
    default: return ".jpg";
    }
}

// The text after the whole path's last dot, lower-cased (the whole path when it has none).
QString pathSuffix(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('.')) + 1).toLower();
}

// Turns the form's design pixels into screen pixels. It multiplies the present geometry, so it may
// run only once for each widget.
void scaleGeometry(QWidget* w)
{
    const QRect r = w->geometry();
    w->setGeometry(FVUtil_scalePixel(r.x()), FVUtil_scalePixel(r.y()), FVUtil_scalePixel(r.width()),
                   FVUtil_scalePixel(r.height()));
}
} // namespace

FVConvertDlg::FVConvertDlg(FVMainWindow* mainWindow, int sourceFormat, int targetFormat)
    : FVDialog(mainWindow), m_ui(new Ui::FVConvertDlg), m_source(sourceFormat), m_target(targetFormat)
{
    FVTool::setModelSkin(this, FVThemeManager::instance()->theme()->resource(QStringLiteral("dialog/dialog.qss")));
    m_ui->setupUi(this);
    resize(FVUtil_scalePixel(592), FVUtil_scalePixel(520));
    for (QWidget* w : {static_cast<QWidget*>(m_ui->widget), static_cast<QWidget*>(m_ui->groupBox),
                       static_cast<QWidget*>(m_ui->tableWidget), static_cast<QWidget*>(m_ui->addButton),
                       static_cast<QWidget*>(m_ui->deleteButton), static_cast<QWidget*>(m_ui->dlgOK),
                       static_cast<QWidget*>(m_ui->label), static_cast<QWidget*>(m_ui->comboBox),
                       static_cast<QWidget*>(m_ui->outDirLabel), static_cast<QWidget*>(m_ui->label_2),
                       static_cast<QWidget*>(m_ui->convertTypeCombo)})
        scaleGeometry(w);
    setCentralWidget(m_ui->widget);
    setWindowTitle(tr("文档转换"));
    setTitleFontSize(FVUtil_scalePixel(22));

    // A pair of formats that is not in the table falls back to the first kind.
    int preset = 0;
    for (int i = 0; i < kKindCount; ++i) {
        if (kKinds[i].source == sourceFormat && kKinds[i].target == targetFormat)
            preset = i;
    }
    // Selecting an entry that is already current emits no signal, so the members are first set to
    // match entry 0. Any other preset runs the combo's slot, which sets both: formats 4 and 0
    // select entry 3, PDF to OFD.
    m_source = kKinds[0].source;
    m_target = kKinds[0].target;
    m_ui->convertTypeCombo->setCurrentIndex(preset);

    FVBatchDlgUtil::styleCombo(m_ui->comboBox, 110);
    FVBatchDlgUtil::styleCombo(m_ui->convertTypeCombo, 150);

    QTableWidget* table = m_ui->tableWidget;
    table->horizontalHeader()->setEnabled(false);
    table->setColumnWidth(0, FVUtil_scalePixel(300));
    table->setColumnWidth(1, FVUtil_scalePixel(150));
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setStyleSheet(QStringLiteral("QTableWidget{ gridline-color : rgb(204, 204, 204)}"));
    connect(table, &QTableWidget::itemClicked, this, &FVConvertDlg::onitemClicked);

    auto* window = mainWindow ? qobject_cast<FVFixedChildFrame*>(mainWindow->activeMdiChild()) : nullptr;
    m_document = window ? window->getDoc() : nullptr;
    // m_source holds the preset's format by now, so the active document is listed only if it can
    // be converted as chosen and exists as a local file.
    if (m_document && m_document->getDocType() == m_source && !m_document->isNew() && !m_document->isUrl())
        appendRow(m_document->fileName());
}

FVConvertDlg::~FVConvertDlg()
{
    delete m_ui;
    // exit only ends an event loop, so the worker may still be busy. release then lets it finish
    // and delete itself, and the dialog can close without waiting.
    if (m_worker) {
        m_worker->exit(0);
        FVBatchThread::release(m_worker);
    }
}

QStringList FVConvertDlg::files() const
{
    QStringList out;
    for (int r = 0; r < m_ui->tableWidget->rowCount(); ++r)
        out << m_ui->tableWidget->item(r, 0)->data(Qt::UserRole).toString();
    return out;
}

QString FVConvertDlg::statusText(int row) const
{
    auto* label = qobject_cast<QLabel*>(m_ui->tableWidget->cellWidget(row, 1));
    // A row that has not been started has no label and yields an empty string.
    return label ? label->text() : QString();
}

bool FVConvertDlg::isConverting() const
{
    return m_worker && m_worker->isRunning();
}

// Adds a row that shows the bare file name and keeps the full path in the user data, which is what
// the other methods read. The second column has no label yet, and on_dlgOK_clicked takes that as
// still to be converted.
void FVConvertDlg::appendRow(const QString& path)
{
    QTableWidget* table = m_ui->tableWidget;
    const int row = table->rowCount();
    table->insertRow(row);
    auto* name = new QTableWidgetItem(QFileInfo(path).fileName());
    name->setData(Qt::UserRole, path);
    name->setData(Qt::ToolTipRole, path);
    table->setItem(row, 0, name);
    table->setItem(row, 1, new QTableWidgetItem);
}

void FVConvertDlg::on_addButton_clicked()
{
    const QStringList chosen = getOpenFileNames(this, "打开文件", FVGlobalManager::instance()->lastOpenFilePath(),
                                                FVBatchDlgUtil::filterOf(m_source));
    if (chosen.isEmpty())
        return;
    FVGlobalManager::instance()->setLastOpenFilePath(QFileInfo(chosen.first()).absoluteDir().path());
    setCursor(Qt::BusyCursor);
    for (const QString& file : chosen) {
        const QString path = QFileInfo(file).filePath();
        // The list is read again for each file, so a path repeated within one selection is skipped
        // as well. Paths should be unique because they are the key for status, links and notes.
        if (!files().contains(path))
            appendRow(path);
    }
    setCursor(Qt::ArrowCursor);
}

void FVConvertDlg::on_deleteButton_clicked()
{
    const int row = m_ui->tableWidget->currentRow();
    if (row >= 0)
        m_ui->tableWidget->removeRow(row);
}

void FVConvertDlg::on_comboBox_activated(int index)
{
    FVBatchDlgUtil::chooseOutputFolder(this, m_ui->comboBox, m_ui->outDirLabel, index);
}

void FVConvertDlg::on_convertTypeCombo_currentIndexChanged(int index)
{
    if (index < 0 || index >= kKindCount)
        return;
    m_source = kKinds[index].source;
    m_target = kKinds[index].target;
    const QString listed = QString::fromLatin1(kKinds[index].listed);
    QTableWidget* table = m_ui->tableWidget;
    // Runs from the last row up, since removing a row shifts those below it. Going from OFD to PDF
    // over to OFD to PNG keeps the files; going to PDF to OFD drops the OFD ones.
    for (int r = table->rowCount() - 1; r >= 0; --r) {
        if (pathSuffix(table->item(r, 0)->data(Qt::UserRole).toString()) != listed)
            table->removeRow(r);
    }
}

QString FVConvertDlg::targetOf(const QString& source) const
{
    // With no folder chosen and PDF as the target, "/d/a.b.ofd" becomes "/d/a.b.pdf".
    return FVBatchDlgUtil::outputFolderFor(m_ui->outDirLabel, source) + QFileInfo(source).completeBaseName()
           + QLatin1String(writtenSuffix(m_target));
}

// A document target is one file; a document of several pages becomes one image per page,
// "<name>_<k>.<suffix>" beside the target.
QStringList FVConvertDlg::filesWritten(const QString& source, const QString& target) const
{
    // Pages are counted only for image targets. A count of 1 or less keeps the plain target name;
    // 3 pages for "/d/a.png" give a_1.png, a_2.png and a_3.png in the same folder.
    const int pages = m_target == 0 || m_target == 4 ? 1 : FVDocManager::getDocPageNum(source);
    if (pages <= 1)
        return {target};
    const QFileInfo fi(target);
    QStringList files;
    for (int k = 1; k <= pages; ++k)
        files << fi.dir().filePath(QStringLiteral("%1_%2.%3").arg(fi.completeBaseName()).arg(k).arg(fi.suffix()));
    return files;
}

// A document result links to its file; page images link to their folder.
QString FVConvertDlg::linkOf(const QString& target) const
{
    return m_target == 0 || m_target == 4 ? target : QFileInfo(target).absolutePath() + QLatin1Char('/');
}

// Serves as both start and cancel, depending on whether the worker runs. To start, it gathers the
// jobs, has all their outputs approved together, and only then touches links, notes and the
// worker, so a refusal leaves everything as it was.
void FVConvertDlg::on_dlgOK_clicked()
{
    if (!m_document)
        return;
    // Created on the first start and reused for later runs, so the signals are connected once and
    // each result arrives once.
    if (!m_worker) {
        m_worker = new FVConvertThread(m_document);
        connect(m_worker, &FVConvertThread::converResult, this, &FVConvertDlg::onConverResult);
        connect(m_worker, &FVConvertThread::converProgress, this, &FVConvertDlg::onConverProgress);
        connect(m_worker, &FVConvertThread::converNote, this, &FVConvertDlg::onConverNote);
        connect(m_worker, &QThread::finished, this, &FVConvertDlg::onWorkerFinished);
    }
    if (m_worker->isRunning()) {
        m_worker->cancel();
        // The button stays disabled until onWorkerFinished enables it, so one run is cancelled
        // only once.
        m_ui->dlgOK->setEnabled(false);
        return;
    }
    QList<QPair<QString, QString>> jobs;
    QStringList written;
    QTableWidget* table = m_ui->tableWidget;
    for (int r = 0; r < table->rowCount(); ++r) {
        auto* status = qobject_cast<QLabel*>(table->cellWidget(r, 1));
        // Rows without a label and rows that failed or were cancelled are taken; finished ones are
        // skipped. The test compares the displayed text, so these strings must stay identical to
        // the messages shown by onConverResult.
        if (status && status->text() != tr("转换失败") && status->text() != tr("已取消"))
            continue;
        const QString source = table->item(r, 0)->data(Qt::UserRole).toString();
        const QString target = targetOf(source);
        written << filesWritten(source, target);
        jobs.append(qMakePair(source, target));
    }
    if (!FVWriteTargets::mayWrite(this, written))
        return;
    if (jobs.isEmpty())
        return;
    for (const auto& job : jobs) {
        // The link is fixed at the start, because the folder or type may be changed in the dialog
        // before the result arrives. Notes of an earlier attempt are dropped so that they do not
        // appear beside the new result.
        m_links.insert(job.first, linkOf(job.second));
        m_notes.remove(job.first);
    }
    // The worker is known to be idle here, so its list can be replaced before it starts.
    m_worker->setConverFileList(jobs);
    m_worker->start(QThread::InheritPriority);
    m_ui->dlgOK->setText(tr("取消转换"));
}

void FVConvertDlg::onWorkerFinished()
{
    // Runs after a cancelled run as well as a completed one, and gives the button back its start
    // role.
    m_ui->dlgOK->setText(tr("开始转换"));
    m_ui->dlgOK->setEnabled(true);
}

// Shows the text, read as rich text, in every row holding this source path. A row deleted in the
// meantime simply finds no match.
void FVConvertDlg::setStatus(const QString& source, const QString& text)
{
    QTableWidget* table = m_ui->tableWidget;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 0)->data(Qt::UserRole).toString() != source)
            continue;
        // An existing label is reused, so its link signal stays connected once. The row height is
        // recomputed because the wrapped text may need more or fewer lines.
        if (auto* shown = qobject_cast<QLabel*>(table->cellWidget(r, 1))) {
            shown->setText(text);
            table->resizeRowToContents(r);
            continue;
        }
        QLabel* label = FVBatchDlgUtil::statusLabel(this, text);
        label->setWordWrap(true);
        connect(label, &QLabel::linkActivated, this, &FVConvertDlg::onLinkActivated);
        table->setCellWidget(r, 1, label);
        table->resizeRowToContents(r);
    }
}

// Only the success message gets a link and the stored note; any other message is shown as it came.
// The note must therefore have arrived before the result.
void FVConvertDlg::onConverResult(QString signName, QString msg)
{
    QString text = msg;
    if (msg == tr("转换成功")) {
        text = FVBatchDlgUtil::statusText(msg, tr("打开"), m_links.value(signName));
        const QString note = m_notes.value(signName);
        // Escaping comes before the line breaks are inserted; the other way round the <br> tags
        // would be escaped and shown as text.
        if (!note.isEmpty())
            text += QStringLiteral("<br>") + note.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    }
    setStatus(signName, text);
}

void FVConvertDlg::onConverProgress(QString fileName, int page, int total)
{
    setStatus(fileName, tr("正在转换第 %1 页，共 %2 页").arg(page).arg(total));
}

// Only stores the note by source path; onConverResult displays it on success.
void FVConvertDlg::onConverNote(QString fileName, QString note) { m_notes.insert(fileName, note); }

void FVConvertDlg::onLinkActivated(const QString& link)
{
    const QString path = FVBatchDlgUtil::linkPath(link);
    // A link to a file closes the dialog and opens the file in the main window. A folder link, as
    // used for page images, or a file that no longer exists goes to the launcher and leaves the
    // dialog open.
    if (QFileInfo(path).isFile()) {
        accept();
        if (auto* mw = qobject_cast<FVMainWindow*>(parent()))
            mw->openFile(path);
        return;
    }
    FVLauncher::openFile(path);
}

void FVConvertDlg::onitemClicked(QTableWidgetItem*) {}
