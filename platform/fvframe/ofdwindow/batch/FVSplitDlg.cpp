/*
 * Collects documents in a table, lets the user choose per row how each is cut, and hands the batch
 * to a worker thread. m_files is the list behind the table; updateList() rebuilds the rows from
 * it, and the user's choices live only in the row widgets until on_dlgOK_clicked() reads them
 * back. That slot checks every pending row, puts the target files to mayWrite(), stores m_jobs and
 * only then starts the worker. Reports return through onSplitResult(), which goes from job index
 * to source path to the row that path has now.
 */
#include "FVSplitDlg.h"
#include "FVBatchDlgUtil.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVFixedChildFrame.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVThemeManager.h"
#include "FVUtil.h"
#include "FVWriteTargets.h"
#include "ui_FVSplitDlg.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// arg() replaces both %1 marks with one value, so minimum and maximum agree and the width is
// fixed.
const char kEditStyle[] = "QDialog QLineEdit{background-color:white;min-width:%1px;max-width:%1px;}";

// The layout makes the content a child of the wrapper, and the table owns the wrapper, so removing
// the row frees both.
QWidget* cell(QWidget* content, int bottomMargin)
{
    auto* w = new QWidget;
    auto* box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, FVUtil_scalePixel(bottomMargin));
    box->addWidget(content);
    return w;
}

// The validator still lets unfinished input such as an empty box or "0" stand, which is why
// rowProblem() checks the numbers again.
QLineEdit* numberEdit(const QString& name, const QString& text, int max, int width)
{
    auto* edit = new QLineEdit(text);
    edit->setObjectName(name);
    edit->setValidator(new QIntValidator(1, max, edit));
    edit->setStyleSheet(QString::fromLatin1(kEditStyle).arg(width));
    return edit;
}
} // namespace

FVSplitDlg::FVSplitDlg(FVMainWindow* mainWindow, int formatCode)
    : FVDialog(mainWindow), m_ui(new Ui::FVSplitDlg), m_format(formatCode)
{
    FVTool::setModelSkin(this, FVThemeManager::instance()->theme()->resource(QStringLiteral("dialog/dialog.qss")));
    m_ui->setupUi(this);
    resize(FVUtil_scalePixel(740), FVUtil_scalePixel(550));
    setCentralWidget(m_ui->widget);
    setWindowTitle(tr("文档拆分"));
    setTitleFontSize(FVUtil_scalePixel(22));
    FVBatchDlgUtil::styleCombo(m_ui->comboBox, 110);

    QTableWidget* table = m_ui->tableWidget;
    table->setFixedSize(FVUtil_scalePixel(630), FVUtil_scalePixel(280));
    table->setColumnCount(4);
    table->setHorizontalHeaderLabels({tr("文件"), tr("页数"), tr("输出范围"), tr("状态")});
    table->horizontalHeader()->setEnabled(false);
    const int widths[] = {385, 75, 100, 100};
    for (int c = 0; c < 4; ++c)
        table->setColumnWidth(c, FVUtil_scalePixel(widths[c]));
    // Column 1 stretches, so its 75 above gives way to the width the other three columns leave.
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);

    auto* window = mainWindow ? qobject_cast<FVFixedChildFrame*>(mainWindow->activeMdiChild()) : nullptr;
    m_document = window ? window->getDoc() : nullptr;
    // The split reads the source by its path, so only a document with a local file can be listed.
    if (m_document && !m_document->isNew() && !m_document->isUrl()) {
        splitInfo info;
        info.filePath = m_document->fileName();
        info.pageCount = m_document->getPageCount();
        m_files.append(info);
    }
    updateList();
    table->selectRow(0);
}

FVSplitDlg::~FVSplitDlg()
{
    delete m_ui;
    // The worker exists only after a first confirmed batch. It goes to release() instead of being
    // deleted here, because destroying a QThread that still runs aborts the program.
    if (m_worker) {
        m_worker->exit(0);
        FVBatchThread::release(m_worker);
    }
}

template <typename T> T* FVSplitDlg::rowWidget(const char* name, int r) const
{
    // Row widgets are found by base name plus row number, as in "minNum3", so the names given in
    // addRow() must match the ones asked for here. Null when there is no such widget.
    return m_ui->tableWidget->findChild<T*>(QString::fromLatin1(name) + QString::number(r));
}

QString FVSplitDlg::statusText(int row) const
{
    QWidget* w = m_ui->tableWidget->cellWidget(row, 3);
    auto* label = w ? w->findChild<QLabel*>() : nullptr;
    return label ? label->text() : QString();
}

bool FVSplitDlg::isSplitting() const
{
    return m_worker && m_worker->isRunning();
}

void FVSplitDlg::updateList()
{
    QTableWidget* table = m_ui->tableWidget;
    // Removing from the bottom up keeps the indexes of the rows still to be removed valid.
    for (int r = table->rowCount() - 1; r >= 0; --r)
        table->removeRow(r);
    for (int r = 0; r < m_files.size(); ++r)
        addRow(r, m_files.at(r));
}

void FVSplitDlg::addRow(int r, const splitInfo& info)
{
    QTableWidget* table = m_ui->tableWidget;
    const QString n = QString::number(r);
    // A page count of 0 or less still gives the validators a proper range of 1 to 1. Cutting such
    // a row into parts of N pages is refused later, since no number lies between 1 and its real
    // count.
    const int count = qMax(1, info.pageCount);
    table->insertRow(r);
    table->setRowHeight(r, FVUtil_scalePixel(70));

    auto* file = new QWidget;
    auto* fileBox = new QVBoxLayout(file);
    auto* name = new QLabel(QFileInfo(info.filePath).fileName());
    name->setObjectName(QStringLiteral("fileName") + n);
    name->setToolTip(info.filePath);
    fileBox->addWidget(name);
    auto* line = new QHBoxLayout;
    auto* how = new QLabel(tr("拆分方式"));
    how->setContentsMargins(FVUtil_scalePixel(15), 0, 0, 0);
    line->addWidget(how);
    auto* type = new QComboBox;
    type->setObjectName(QStringLiteral("typeComb") + n);
    type->addItems({tr("最大页数"), tr("页面范围")});
    FVBatchDlgUtil::styleCombo(type, 80);
    line->addWidget(type);
    auto* unit = new QLabel(tr("每隔"));
    unit->setObjectName(QStringLiteral("unitLabel") + n);
    line->addWidget(unit);
    line->addWidget(numberEdit(QStringLiteral("pageLine") + n, QStringLiteral("1"), count, 60));
    auto* tips = new QLabel(tr("页保存为一份文档"));
    tips->setObjectName(QStringLiteral("tips") + n);
    line->addWidget(tips);
    auto* range = new QLineEdit;
    range->setObjectName(QStringLiteral("pageRange") + n);
    range->setPlaceholderText(tr("如:1,3,5-12"));
    range->hide();
    line->addWidget(range);
    line->addStretch();
    fileBox->addLayout(line);
    table->setCellWidget(r, 0, file);
    // Connected after addItems(), whose change of the current index from -1 to 0 would otherwise
    // already call the slot.
    connect(type, qOverload<int>(&QComboBox::currentIndexChanged), this, &FVSplitDlg::changeSplitType);

    auto* pages = new QLabel(QString::number(info.pageCount));
    pages->setAlignment(Qt::AlignCenter);
    table->setCellWidget(r, 1, cell(pages, 30));

    auto* span = new QWidget;
    auto* spanBox = new QHBoxLayout(span);
    spanBox->addWidget(numberEdit(QStringLiteral("minNum") + n, QStringLiteral("1"), count, 30));
    spanBox->addWidget(new QLabel(QStringLiteral("-")));
    // The span starts as 1 to the page count, so an untouched row covers the whole document.
    spanBox->addWidget(numberEdit(QStringLiteral("maxNum") + n, QString::number(info.pageCount), count, 30));
    table->setCellWidget(r, 2, cell(span, 32));
}

void FVSplitDlg::on_addButton_clicked()
{
    const QStringList chosen = getOpenFileNames(this, "打开文件", FVGlobalManager::instance()->lastOpenFilePath(),
                                                FVBatchDlgUtil::filterOf(m_format));
    if (chosen.isEmpty())
        return;
    FVGlobalManager::instance()->setLastOpenFilePath(QFileInfo(chosen.first()).absoluteDir().path());
    setCursor(Qt::BusyCursor);
    for (const QString& file : chosen) {
        // Paths are compared as exact strings. A file already listed keeps its single entry, which
        // matters because results find their row by path.
        if (rowOf(file) >= 0)
            continue;
        splitInfo info;
        info.filePath = file;
        info.pageCount = FVDocManager::getDocPageNum(file);
        m_files.append(info);
    }
    updateList();
    unsetCursor();
    m_ui->tableWidget->selectRow(m_files.size() - 1);
}

void FVSplitDlg::on_deleteButton_clicked()
{
    const int r = m_ui->tableWidget->currentRow();
    // currentRow() is -1 when nothing is selected. Deleting a row does not withdraw a job already
    // submitted; its later reports simply find no row.
    if (r >= 0 && r < m_files.size())
        m_files.removeAt(r);
    updateList();
    m_ui->tableWidget->selectRow(r > 0 ? r - 1 : 0);
}

void FVSplitDlg::changeSplitType(int index)
{
    const QString name = sender() ? sender()->objectName() : QString();
    if (!name.startsWith(QLatin1String("typeComb")))
        return;
    // "typeComb" has 8 characters, so "typeComb12" yields row 12. The number is the current row
    // because each add or delete rebuilds and renumbers the table.
    const int r = name.mid(8).toInt();
    for (const char* w : {"unitLabel", "pageLine", "tips"}) {
        // The first-to-last page boxes stay visible in both modes, but partsOf() uses them only
        // for parts of N pages.
        if (QWidget* x = rowWidget<QWidget>(w, r))
            x->setVisible(index == 0);
    }
    if (QWidget* x = rowWidget<QWidget>("pageRange", r))
        x->setVisible(index != 0);
}

void FVSplitDlg::on_comboBox_activated(int index)
{
    FVBatchDlgUtil::chooseOutputFolder(this, m_ui->comboBox, m_ui->outDirLabel, index);
}

void FVSplitDlg::on_dlgOK_clicked()
{
    if (!m_document)
        return;
    // Created and connected once, then reused, so a second batch does not deliver each report
    // twice. The reports are emitted in the worker thread and therefore arrive queued in the GUI
    // thread.
    if (!m_worker) {
        m_worker = new FVSplitThread(m_document);
        connect(m_worker, &FVSplitThread::splitResult, this, &FVSplitDlg::onSplitResult);
    }
    // Leaves before m_jobs is touched, because the reports of the running batch still index into
    // it.
    if (m_worker->isRunning()) {
        FVMessageBox::information(this, tr("提示"), tr("正在拆分中, 请稍候...."), 0x400, 1);
        return;
    }
    QList<QPair<splitInfo, QString>> jobs;
    QStringList targets;
    for (int r = 0; r < m_files.size(); ++r) {
        const QString status = statusText(r);
        // Takes rows without a report and rows that failed, so confirming again retries failures
        // and skips finished rows. Job numbers thus differ from row numbers: with row 0 done, rows
        // 1 and 2 become jobs 0 and 1.
        if (!status.isEmpty() && status != tr("失败"))
            continue;
        splitInfo& info = m_files[r];
        auto* type = rowWidget<QComboBox>("typeComb", r);
        info.splitType = type ? type->currentIndex() : 0;
        auto* text = rowWidget<QLineEdit>(info.splitType == 0 ? "pageLine" : "pageRange", r);
        info.rangeText = text ? text->text() : QString();
        auto* maxNum = rowWidget<QLineEdit>("maxNum", r);
        auto* minNum = rowWidget<QLineEdit>("minNum", r);
        // toInt() gives 0 for unreadable text, which rowProblem() refuses as outside the pages.
        info.maxPage = maxNum ? maxNum->text().toInt() : 0;
        info.minPage = minNum ? minNum->text().toInt() : 0;
        const QString problem = rowProblem(r, info);
        if (!problem.isEmpty()) {
            // Checked before the worker writes any part of any document.
            m_jobs.clear();
            FVMessageBox::information(this, tr("提示"), problem, FVMessageBox::Ok, 1);
            return;
        }
        const QString folder = FVBatchDlgUtil::outputFolderFor(m_ui->outDirLabel, info.filePath);
        jobs.append(qMakePair(info, folder));
        for (const auto& part : FVSplitThread::partsOf(info, folder))
            targets << part.first;
    }
    // Asked once for the parts of all jobs; a refusal leaves m_jobs and the worker as they were.
    if (!FVWriteTargets::mayWrite(this, targets))
        return;
    m_jobs.clear();
    // Must keep the order of jobs, since the worker reports a job by its position in that list.
    for (const auto& job : jobs)
        m_jobs.append(qMakePair(job.first.filePath, job.second));
    m_worker->setSplitFiles(jobs);
    m_worker->start(QThread::InheritPriority);
}

QString FVSplitDlg::rowProblem(int r, const splitInfo& info) const
{
    const int count = info.pageCount;
    const QString name = QFileInfo(info.filePath).fileName();
    if (info.splitType != 0)
        return FVDocManager::parseRange(info.rangeText, count).isEmpty()
                   ? tr("“%1”的页面范围输入有误，请重新输入！").arg(name)
                   : QString();
    bool ok = false;
    const int every = info.rangeText.toInt(&ok);
    const auto inPages = [count](int n) { return n >= 1 && n <= count; };
    // With 10 pages, N = 3 and the span 2 to 9 pass and become 2-4, 5-7 and 8-9. A reversed span
    // has to stop here: partsOf() takes the absolute value of its length, so 5 to 2 with N = 1
    // would yield pages 5 and 6.
    if (!ok || !inPages(every) || !inPages(info.minPage) || !inPages(info.maxPage) || info.minPage > info.maxPage)
        return tr("“%1”（第%2行）的页数须在 1 到 %3 之间，请重新输入！").arg(name).arg(r + 1).arg(count);
    return QString();
}

int FVSplitDlg::rowOf(const QString& source) const
{
    for (int r = 0; r < m_files.size(); ++r) {
        if (m_files.at(r).filePath == source)
            return r;
    }
    return -1;
}

// Results are matched by source, so an add or a delete during the batch cannot move them onto
// another document's row.
void FVSplitDlg::onSplitResult(int index, QString msg)
{
    if (index < 0 || index >= m_jobs.size())
        return;
    const int r = rowOf(m_jobs.at(index).first);
    if (r < 0)
        return;
    // The comparison is between translated texts from two classes, so FVSplitThread and FVSplitDlg
    // must translate this word alike or the folder link is lost.
    const QString text = msg == tr("成功") ? FVBatchDlgUtil::statusText(msg, tr("目录"), m_jobs.at(index).second) : msg;
    QLabel* label = FVBatchDlgUtil::statusLabel(nullptr, text);
    connect(label, &QLabel::linkActivated, this, &FVSplitDlg::onLinkActivated);
    // Replaces the label of the previous report, so the final state takes the place of the
    // progress text.
    m_ui->tableWidget->setCellWidget(r, 3, cell(label, 30));
}

void FVSplitDlg::onLinkActivated(const QString& link)
{
    // absolutePath() drops what follows the last slash, so "/a/out/" opens the folder "/a/out".
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(FVBatchDlgUtil::linkPath(link)).absolutePath()));
}
