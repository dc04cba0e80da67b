/*
 * Gives export dialogs a shared form for page range and target folder, and follows a running
 * export to its end. buildForm creates the widgets that the getters, setPageArea and readyToStart
 * use, so it comes first. Once readyToStart has returned true, startTask takes the export's
 * future, covers the dialog with a busy mark and starts polling. onFutureCheckTimeout rearms a
 * timer until the future stops running, then reads the outcome from the frame, shows it in the
 * status bar and closes the dialog.
 */
#include "FVExportDlgBase.h"
#include "FVBusyMark.h"
#include "FVFileDialog.h"
#include "FVFixedChildFrame.h"
#include "FVGlobalManager.h"
#include "FVMessageBox.h"
#include "FVStatusBar.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
QLabel* caption(const QString& text, QWidget* parent, const char* name)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}
} // namespace

FVExportDlgBase::FVExportDlgBase(FVFixedChildFrame* frame) : FVDialog(frame, Qt::WindowFlags()), m_frame(frame)
{
    // Single shot, because each check decides for itself whether another one is needed: the polls
    // are at least 10 ms apart and stop by themselves at the end.
    m_timer.setInterval(10);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &FVExportDlgBase::onFutureCheckTimeout);
}

// `width`, `height` and `contentHeight` are unscaled design sizes. `top` is optional and goes
// above the page range; the layout makes it a child of the content.
void FVExportDlgBase::buildForm(QWidget* top, int width, int height, int contentHeight)
{
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("contentGroup"));
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(FVUtil_scalePixel(30), 0, FVUtil_scalePixel(30), 0);
    if (top)
        m_contentLayout->addWidget(top);
    m_contentLayout->addWidget(caption(tr("页面范围"), m_content, "label"));
    m_allpage = new QRadioButton(tr("全部页面"), m_content);
    m_allpage->setObjectName(QStringLiteral("allpage"));
    m_allpage->setChecked(true);
    m_curpage = new QRadioButton(tr("当前页面"), m_content);
    m_curpage->setObjectName(QStringLiteral("curpage"));
    auto* rangeRow = new QWidget(m_content);
    auto* rangeBox = new QHBoxLayout(rangeRow);
    rangeBox->setSpacing(0);
    rangeBox->setContentsMargins(0, 0, 0, 0);
    m_assign = new QRadioButton(tr("指定页面："), rangeRow);
    m_assign->setObjectName(QStringLiteral("assign"));
    m_assignPage = new QLineEdit(rangeRow);
    m_assignPage->setObjectName(QStringLiteral("assignPage"));
    m_assignPage->setPlaceholderText(tr("请输入页面范围如：1,3,5-8"));
    m_assignPage->setStyleSheet(QStringLiteral("min-width:%1px;").arg(FVUtil_scalePixel(70)));
    // The count is read once, while the form is built; without a frame it shows 0.
    m_pageCount = caption(tr("（共%1页）").arg(m_frame ? m_frame->getPageCount() : 0), rangeRow, "pageCount");
    rangeBox->addWidget(m_assign);
    rangeBox->addWidget(m_assignPage, 1);
    rangeBox->addWidget(m_pageCount);
    // The assign button has another parent widget than the other two, so Qt's automatic exclusion
    // between siblings would not cover it; the group makes the three exclude one another.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(m_assign);
    group->addButton(m_allpage);
    group->addButton(m_curpage);

    m_savePath = new QLineEdit(m_content);
    m_savePath->setObjectName(QStringLiteral("savePath"));
    m_selectSavePath = new QPushButton(tr("浏览"), m_content);
    m_selectSavePath->setObjectName(QStringLiteral("selectSavePath"));
    m_selectSavePath->setFixedSize(FVUtil_scalePixel(94), FVUtil_scalePixel(34));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_savePath, 1);
    pathRow->addWidget(m_selectSavePath);
    m_dlgOK = new QPushButton(tr("导出"), m_content);
    m_dlgOK->setObjectName(QStringLiteral("dlgOK"));
    m_dlgOK->setMinimumSize(94, 34);
    m_dlgOK->setMaximumSize(94, 34);
    auto* okRow = new QHBoxLayout;
    okRow->addStretch();
    okRow->addWidget(m_dlgOK);

    m_contentLayout->addWidget(m_allpage);
    m_contentLayout->addWidget(m_curpage);
    m_contentLayout->addWidget(rangeRow);
    m_contentLayout->addWidget(caption(tr("保存路径"), m_content, "label_3"));
    m_contentLayout->addLayout(pathRow);
    m_contentLayout->addStretch();
    m_contentLayout->addLayout(okRow);
    m_content->setMinimumSize(FVUtil_scalePixel(440), FVUtil_scalePixel(contentHeight));
    setCentralWidget(m_content);
    resize(FVUtil_scalePixel(width), FVUtil_scalePixel(height));
    FVTool::setModelSkin(this, FVThemeManager::instance()->theme()->resource(QStringLiteral("dialog/dialog.qss")));
    setTitleFontSize(FVUtil_scalePixel(22));
}

// Selects the assigned-pages choice along with the text, since pageRange ignores the text while
// another choice is checked.
void FVExportDlgBase::setPageArea(const QString& range)
{
    m_assign->setChecked(true);
    m_assignPage->setText(range);
}

QString FVExportDlgBase::savePath() const
{
    return m_savePath->text();
}

// Gives the range as text: the current page's number, the typed text as it stands, or "all". Typed
// text such as "1,3,5-8" is neither parsed nor checked here. The current page is read at the time
// of the call, and is 1 without a frame.
QString FVExportDlgBase::pageRange() const
{
    if (m_curpage->isChecked())
        return QString::number(m_frame ? m_frame->getCurPageNo() : 1);
    if (m_assign->isChecked())
        return m_assignPage->text();
    return QStringLiteral("all");
}

void FVExportDlgBase::on_selectSavePath_clicked()
{
    const QString dir =
        getExistingDirectory(this, tr("保存路径"), FVGlobalManager::instance()->lastOpenFilePath());
    // A cancelled choice gives an empty string and leaves the path typed before in place.
    if (!dir.isEmpty())
        m_savePath->setText(dir);
}

// Checks the form before an export and tells the user what to correct. False means that nothing
// may be started; the dialog stays open for a bad path but closes when there is no document.
bool FVExportDlgBase::readyToStart()
{
    // Asked before the folder test, which an empty path would fail too, so that it gets its own
    // message.
    if (m_savePath->text().isEmpty()) {
        FVMessageBox::information(this, tr("错误"), tr("保存路径不能为空！"), FVMessageBox::Ok,
                                  FVMessageBox::Information);
        return false;
    }
    // Refuses a path that does not exist as well as one that names a file; no folder is created
    // here.
    if (!QFileInfo(m_savePath->text()).isDir()) {
        FVMessageBox::information(this, tr("错误"),
                                  tr("保存路径不是已有的文件夹：\n%1\n请重新选择保存路径。")
                                      .arg(QDir::toNativeSeparators(m_savePath->text())),
                                  FVMessageBox::Ok, FVMessageBox::Information);
        return false;
    }
    if (!m_frame || !m_frame->getDoc()) {
        reject();
        return false;
    }
    return true;
}

// Call it only after readyToStart returned true, because the cancel button is wired straight to
// the frame. The dialog does not stop the task itself: it goes on polling until the future ends,
// after a cancel too.
void FVExportDlgBase::startTask(const QFuture<bool>& task)
{
    m_busy = new FVBusyMark(tr("正在导出中，请耐心等待"), this);
    // The mark covers the whole dialog at its present size, form and button included.
    m_busy->setGeometry(0, 0, width(), height());
    connect(m_busy, &FVBusyMark::cancelBtnClicked, m_frame, &FVFixedChildFrame::onCancelExport);
    m_busy->show();
    m_future = task;
    // The first check runs at once, so a task that has already finished closes the dialog within
    // this call.
    onFutureCheckTimeout();
}

// Ignored while the export runs, so the dialog stays until the task has ended. Before startTask
// the future is a default one, which is not running, and closing works as usual.
void FVExportDlgBase::reject()
{
    if (m_future.isRunning())
        return;
    FVDialog::reject();
}

void FVExportDlgBase::onFutureCheckTimeout()
{
    if (m_future.isRunning()) {
        m_timer.start();
        return;
    }
    // Indexed by status - 1, so the order must follow the frame's status values 1 to 4: status 2
    // picks the second text, the cancelled one.
    static const char* const texts[] = {QT_TR_NOOP("导出成功"), QT_TR_NOOP("导出取消"), QT_TR_NOOP("导出失败"),
                                        QT_TR_NOOP("所选页面没有可导出的图片")};
    // Without a frame the status is 0, which matches no branch below, so m_frame is not
    // dereferenced there. Statuses outside 1 to 4 show no message.
    const int status = m_frame ? m_frame->getExportStatus() : 0;
    if (status == 1 && !m_writtenTo.isEmpty())
        FVStatusBar::showMessage(tr("导出成功，已保存到：%1").arg(QDir::toNativeSeparators(m_writtenTo)),
                                 m_frame->parentWidget());
    else if (status == 3 && !m_frame->exportFailure().isEmpty())
        FVStatusBar::showMessage(tr("导出失败：%1").arg(m_frame->exportFailure()), m_frame->parentWidget());
    else if (status >= 1 && status <= 4)
        FVStatusBar::showMessage(tr(texts[status - 1]), m_frame->parentWidget());
    // Reached for failed and cancelled exports as well: an accepted dialog means that the task has
    // ended, not that files were written.
    accept();
}
