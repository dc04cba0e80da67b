// The attachment, signature and annotation views of the navigation panel in the real frame on
// an X display, driven by real input (xdotool): an attachment opened, exported and added,
// saved with Ctrl+S and found again after a restart; a signature and an annotation turned to.
#include "FVDocAnnotManager.h"
#include "FVDocAttachedManager.h"
#include "FVDocRecords.h"
#include "FVDocSignatureManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "framewindow.h"
#include "navipanel.h"
#include "standinofds.h"
#include "settle.h"

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

namespace {
// Gives an empty array when the file can't be opened, so a missing file and an empty one look
// alike. That lets a caller poll it until a file being written holds the expected bytes.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Each test copies a sample, opens it with openFrame, brings up a view with clickTab and only then
// asks viewTree or button for widgets. Those widgets belong to the current frame: after another
// openFrame they have to be fetched again.
class TestOfdNaviViewsUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void attachmentsOpenExportAddAndSurviveARestart();
    void signatureClickTurnsToTheSeal();
    void annotationClickSelectsIt();

private:
    void openFrame(const QString& file);
    QWidget* panel() const;
    QWidget* currentView() const;
    QTreeWidget* viewTree();
    void clickTab(int index);
    QPoint rowPoint(QTreeWidget* tree, QTreeWidgetItem* row);
    QPushButton* button(const QString& tip);
    QString copySample(const QString& name);
    // The frame, or with `screen` the whole screen (tool tips are windows of their own).
    void shot(const QString& name, bool screen = false);

    QTemporaryDir m_tmp;
    QString m_shots;
    // PATH as it was at the start. The attachment test puts a directory of its own in front of it,
    // and cleanup puts this value back.
    QByteArray m_path;
    FVFrame* m_frame = nullptr;
    FVFixedChildFrame* m_window = nullptr;
};

void TestOfdNaviViewsUi::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    m_shots = fvShotDir(QStringLiteral("naviviews"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
    m_path = qgetenv("PATH");
}

void TestOfdNaviViewsUi::init()
{
    FVTestSeams::reset();
}

// Qt Test calls this after a failed test function too, so neither the frame nor the changed PATH
// reaches the next one. The null pointer makes the delete in the next openFrame do nothing.
void TestOfdNaviViewsUi::cleanup()
{
    delete m_frame;
    m_frame = nullptr;
    qputenv("PATH", m_path);
}

// The name serves twice: "converter__h.ofd" is asked for as "ofd/converter__h.ofd" and placed
// under its bare name in the temporary directory. Tests save into that copy. Callers check for an
// empty result before opening it.
QString TestOfdNaviViewsUi::copySample(const QString& name)
{
    const QString file = m_tmp.filePath(name);
    QFile::remove(file);
    return standin::ofdSampleAt("ofd/" + name, file);
}

// Calling this a second time is the restart: the old frame and its widgets go first, then the file
// is opened anew, so only what was saved can be found again. The edit property is set on the
// document object and so has to be set after each open.
void TestOfdNaviViewsUi::openFrame(const QString& file)
{
    delete m_frame;
    m_frame = new FVFrame(nullptr, false);
    m_window = fvOpenInFrame(m_frame, file, QRect(0, 0, 1400, 950));
    QVERIFY(m_window && m_window->getDoc());
    m_window->getDoc()->setDocProperty("PermsEdit", true);
}

QWidget* TestOfdNaviViewsUi::panel() const { return fvNaviPanel(m_window); }

// Null while there is no panel or no stack in it. viewTree passes the null on, so clickTab can
// poll it.
QWidget* TestOfdNaviViewsUi::currentView() const
{
    auto* stack = panel() ? panel()->findChild<QStackedWidget*>() : nullptr;
    return stack ? stack->currentWidget() : nullptr;
}

QTreeWidget* TestOfdNaviViewsUi::viewTree()
{
    QWidget* v = currentView();
    return v ? v->findChild<QTreeWidget*>() : nullptr;
}

// The tree is looked up afresh on each try, because the stack may still show the previous view
// just after the click.
void TestOfdNaviViewsUi::clickTab(int index)
{
    QVERIFY(fvClickNaviTab(m_frame, m_window, index));
    QTRY_VERIFY(viewTree() && viewTree()->isVisible());
}

// Scrolling comes first, as the row's rectangle is relative to the viewport and moves with it. The
// result is in screen coordinates, which xdotool needs. A row starting at 20 and 300 wide is hit
// at x = 20 + min(150, 60) = 80, one 50 wide at 20 + 25 = 45.
QPoint TestOfdNaviViewsUi::rowPoint(QTreeWidget* tree, QTreeWidgetItem* row)
{
    tree->scrollToItem(row);
    QApplication::processEvents();
    const QRect r = tree->visualItemRect(row);
    // On the text, right of the check box where there is one.
    return tree->viewport()->mapToGlobal(QPoint(r.left() + qMin(r.width() / 2, 60), r.center().y()));
}

// Searches only the view now shown, so clickTab must have succeeded before. Null if no button has
// this tool tip.
QPushButton* TestOfdNaviViewsUi::button(const QString& tip)
{
    for (QPushButton* b : currentView()->findChildren<QPushButton*>())
        if (b->toolTip() == tip)
            return b;
    return nullptr;
}

// Waits until the page is drawn, so the picture doesn't show a half-rendered view.
void TestOfdNaviViewsUi::shot(const QString& name, bool screen)
{
    fvSettle();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
    const QPixmap pix = screen ? QGuiApplication::primaryScreen()->grabWindow(0) : m_frame->grab();
    QVERIFY(pix.save(m_shots + '/' + name + ".png"));
}

void TestOfdNaviViewsUi::attachmentsOpenExportAddAndSurviveARestart()
{
    const QString file = copySample("reader__AddAttachment.ofd");
    QVERIFY(!file.isEmpty());
    openFrame(file);
    clickTab(9);
    QTreeWidget* tree = viewTree();
    QTRY_COMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* gao = tree->topLevelItem(0);
    QCOMPARE(gao->text(0), QStringLiteral("Gao"));

    // Its details as tool tip under the pointer.
    const QPoint at = rowPoint(tree, gao);
    // Two moves, from five pixels to the right onto the point itself, so that the pointer really
    // moves over the row. It ends on the point the double click below relies on.
    QVERIFY(fvXdo({"mousemove", "--sync", QString::number(at.x() + 5), QString::number(at.y())}));
    QVERIFY(fvXdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}));
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 5000);
    // Its size is checked below against the picture handed out.
    const QString tip = QToolTip::text();
    shot("1-attachment-tooltip", true);

    // A double click hands the desktop's opener a private copy named Gao.jpg.
    const QString bin = m_tmp.filePath("bin"), record = bin + "/opened.txt";
    QDir().mkpath(bin);
    QFile fake(bin + "/xdg-open");
    QVERIFY(fake.open(QIODevice::WriteOnly));
    // The script takes exactly one argument and writes it without a newline. It writes to a .tmp
    // file and renames that, so once the record exists it holds the whole path.
    fake.write(QStringLiteral("#!/bin/sh\n[ $# -eq 1 ] && printf '%s' \"$1\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                   .arg(record).toUtf8());
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The directory goes in front, so a lookup of xdg-open finds this script before the desktop's
    // own.
    qputenv("PATH", bin.toUtf8() + ':' + m_path);
    // The pointer rests on the row already (a synced move onto the same point would wait forever).
    QVERIFY(fvXdo({"click", "--repeat", "2", "--delay", "80", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
    const QString opened = QString::fromUtf8(fileBytes(record));
    QCOMPARE(QFileInfo(opened).fileName(), QStringLiteral("Gao.jpg"));
    // The copy must lie outside the document's directory, which here is the test's temporary
    // directory.
    QVERIFY(!opened.startsWith(QFileInfo(file).absolutePath()));
    const QByteArray jpeg = fileBytes(opened);
    QVERIFY(jpeg.startsWith("\xFF\xD8"));
    // The size in KB with two decimals at most (35.64KB for the sample's picture).
    const QString size =
        QString::number(jpeg.size() / 1024.0, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    // Trailing zeros are cut from the size: 35.60 becomes 35.6 and 36.00 becomes 36. Only the
    // beginning is compared, so whatever follows the date is left open.
    QVERIFY2(tip.startsWith(QStringLiteral("文件名：Gao\n大　小：%1KB\n用　途：\n创建时间：2020-05-20").arg(size)),
             qPrintable(tip));

    // Export: the selected row, the export button, the save dialog answered.
    QTRY_VERIFY(gao->isSelected());
    QPushButton* exportBtn = button(QStringLiteral("导出附件"));
    QVERIFY(exportBtn && exportBtn->isEnabled());
    const QString out = m_tmp.filePath("exported.jpg");
    // Queued before the click, since the click is what asks for the file name.
    FVTestSeams::queueFileAnswer(out);
    QVERIFY(fvXdoClick(exportBtn->mapToGlobal(exportBtn->rect().center())));
    // Polled, so an export not yet complete is simply read again.
    QTRY_COMPARE(fileBytes(out), jpeg);

    // A second file through the add button; Ctrl+S saves.
    const QString note = m_tmp.filePath("说明 note.txt");
    {
        // The inner block closes the file, so its content is written out before the application
        // reads it.
        QFile f(note);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("a note");
    }
    QPushButton* addBtn = button(QStringLiteral("添加附件"));
    QVERIFY(addBtn && addBtn->isEnabled());
    FVTestSeams::queueFileAnswer(note);
    QVERIFY(fvXdoClick(addBtn->mapToGlobal(addBtn->rect().center())));
    QTRY_COMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("说明 note.txt"));
    shot("2-attachment-added");
    FVDocument* doc = m_window->getDoc();
    QVERIFY(doc->isDocModifyed());
    // The key press goes to whichever window has the focus, so the frame and its page view get it
    // first.
    m_frame->activateWindow();
    m_window->getView()->setFocus();
    QVERIFY(fvXdo({"key", "ctrl+s"}));
    // The save must be over before openFrame deletes this frame and reads the file again.
    QTRY_VERIFY_WITH_TIMEOUT(!doc->isDocModifyed(), 15000);

    // Restart: both attachments, the new one with its content.
    openFrame(file);
    clickTab(9);
    tree = viewTree();
    QTRY_COMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Gao"));
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("说明 note.txt"));
    FVDocAttachedManager* m = m_window->getDoc()->getAttachedManager();
    QCOMPARE(m->attachmentCount(), 2);
    QCOMPARE(fileBytes(m->attachmentFilePath(1)), QByteArray("a note"));
    shot("3-attachments-after-restart");
}

void TestOfdNaviViewsUi::signatureClickTurnsToTheSeal()
{
    const QString file = copySample("converter__h.ofd");
    QVERIFY(!file.isEmpty());
    openFrame(file);
    FVDocSignatureManager* m = m_window->getDoc()->getSignatureManager();
    QVERIFY(m && m->signCount() == 2);
    clickTab(6);
    QTreeWidget* tree = viewTree();
    QTRY_COMPARE(tree->topLevelItemCount(), 2);
    for (int r = 0; r < 2; ++r) {
        QTreeWidgetItem* row = tree->topLevelItem(r);
        // The row carries the number getSignInfo takes, so the check doesn't depend on the order
        // of the rows.
        const FVSignatureInfo s = m->getSignInfo(row->data(0, Qt::UserRole).toInt());
        QCOMPARE(row->text(0), QStringLiteral("签章厂商：") + s.company);
        QVERIFY(row->child(0)->text(0).startsWith(QStringLiteral("验章结果：")));
    }
    // Away from the seal, then a click on the second signature's row.
    const FVSignatureInfo second = m->getSignInfo(tree->topLevelItem(1)->data(0, Qt::UserRole).toInt());
    // The first entry of a comma-separated list: "3,5" gives 3. Empty or non-numeric text gives 0,
    // which the next check rejects.
    const int page = second.pages.section(',', 0, 0).toInt();
    QVERIFY(page >= 1);
    // The last page, or page 1 if the seal is on the last: with five pages, a seal on 2 gives 5
    // and a seal on 5 gives 1. Arriving there is awaited, so the later page change comes from the
    // click.
    const int away = page == m_window->getDoc()->getPageCount() ? 1 : m_window->getDoc()->getPageCount();
    m_window->getView()->gotoPage(away, QPoint(0, 0));
    QTRY_COMPARE(m_window->getView()->curPageNo(), away);
    QVERIFY(fvXdoClick(rowPoint(tree, tree->topLevelItem(1))));
    QTRY_COMPARE(m_window->getView()->curPageNo(), page);
    shot("4-signatures");
}

void TestOfdNaviViewsUi::annotationClickSelectsIt()
{
    const QString file = copySample("converter__ano.ofd");
    QVERIFY(!file.isEmpty());
    openFrame(file);
    FVDocAnnotManager* m = m_window->getDoc()->getAnnotManager();
    clickTab(4);
    QTreeWidget* tree = viewTree();
    QTRY_VERIFY(tree->topLevelItemCount() > 0);
    // The last listed annotation, reached from the first page.
    QTreeWidgetItem* pageRow = tree->topLevelItem(tree->topLevelItemCount() - 1);
    QVERIFY(pageRow->childCount() > 0);
    QTreeWidgetItem* row = pageRow->child(pageRow->childCount() - 1);
    // The pointer is only compared and handed back to the manager, never looked into.
    void* handle = row->data(0, Qt::UserRole).value<void*>();
    QVERIFY(handle);
    const int page = m->getAnnotProperty(handle, 12).toInt();
    m_window->getView()->gotoPage(page == 1 ? m_window->getDoc()->getPageCount() : 1, QPoint(0, 0));
    QVERIFY(fvXdoClick(rowPoint(tree, row)));
    // The selection is awaited but the page is compared once, so the page must have turned by the
    // time the annotation is selected.
    QTRY_COMPARE(m_window->getView()->selectedAnnotHandle(), handle);
    QCOMPARE(m_window->getView()->curPageNo(), page);
    shot("5-annotation-selected");
}

int main(int argc, char** argv)
{
    // Comes before the QApplication, which connects to its display while being constructed.
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestOfdNaviViewsUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ofdnaviviewsui.moc"
