// The desktop frame on an X display, driven by real input (xdotool): "电子签章", the demo seal
// picked in the chooser, a click on page 3 signs and saves; a second run finds the signature
// valid with "批量验证", also while the document has edits not saved yet, and invalid once a
// byte of the file changed. The results read as people read them: local times, whole texts.
#include "FVDocAnnotManager.h"
#include "FVDocRecords.h"
#include "FVDocSignatureManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVSignVerifyResultDlg.h"
#include "FVSignatureDlg.h"
#include "FVThemeManager.h"
#include "framewindow.h"
#include "standinofds.h"
#include "sealfixture.h"
#include "xinput.h"
#include "settle.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QListWidget>
#include <QRegularExpression>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

class TestOfdSignUi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void signWithTheMouse();
    void verifyInASecondRun();
    void unsavedEditsLeaveTheSignatureValid();
    void tamperedInAThirdRun();

private:
    void openFrame(const QString& path);
    void closeFrame();
    void clickRibbon(const QString& tab, const QString& id);
    QStringList batchVerdicts(const QString& shotName);
    void checkTableReadable(QTreeWidget* table);
    void shot(QWidget* w, const QString& name);

    QTemporaryDir m_tmp;
    QString m_copy;
    FVFrame* m_frame = nullptr;
    FVFixedChildFrame* m_window = nullptr;
    QString m_shots;
};

void TestOfdSignUi::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    qputenv("FV_DATA_DIR", m_tmp.filePath("data").toUtf8());
    m_copy = standin::ofdSampleAt("ofd/layout__Page5.ofd", m_tmp.filePath("layout__Page5.ofd"));
    QVERIFY(!m_copy.isEmpty());
    QFile::setPermissions(m_copy, QFile::ReadOwner | QFile::WriteOwner);
    m_shots = fvShotDir(QStringLiteral("ofdsign"));
    FVMainWindow::setTestSettings(
        {{QStringLiteral("VerifySignEnable"), true}, {QStringLiteral("SealSignEnable"), true}});
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
}

void TestOfdSignUi::cleanupTestCase()
{
    closeFrame();
    FVMainWindow::setTestSettings(QVariantMap());
}

void TestOfdSignUi::openFrame(const QString& path)
{
    m_frame = new FVFrame(nullptr, false);
    FV_SHOW_AND_OPEN(m_frame, path, QRect(0, 0, 1280, 900), m_window);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
}

void TestOfdSignUi::closeFrame()
{
    delete m_frame;
    m_frame = nullptr;
    m_window = nullptr;
}

void TestOfdSignUi::shot(QWidget* w, const QString& name)
{
    fvSettle();
    QVERIFY(w->grab().save(m_shots + '/' + name + ".png"));
}

void TestOfdSignUi::clickRibbon(const QString& tab, const QString& id)
{
    fvXdoSelectTab(m_window->ribbonBar()->findChild<QTabBar*>(), tab, false);
    if (QTest::currentTestFailed())
        return;
    auto* button = m_window->ribbonBar()->control(id);
    QVERIFY(button && button->contentWidget());
    QTRY_VERIFY(button->contentWidget()->isVisible());
    QVERIFY(fvXdoClick(button->contentWidget()->mapToGlobal(button->contentWidget()->rect().center())));
}

QStringList TestOfdSignUi::batchVerdicts(const QString& shotName)
{
    clickRibbon(QStringLiteral("签章"), QStringLiteral("stamp_button_batch_verify"));
    FVSignVerifyResultDlg* dlg = nullptr;
    if (!QTest::qWaitFor([&] { return (dlg = m_window->findChild<FVSignVerifyResultDlg*>()) && dlg->isVisible(); },
                         15000))
        return {};
    auto* table = dlg->findChild<QTreeWidget*>(QStringLiteral("resultTable"));
    QStringList out;
    for (int i = 0; table && i < table->topLevelItemCount(); ++i)
        out << table->topLevelItem(i)->text(1);
    shot(dlg, shotName);
    if (table)
        checkTableReadable(table);
    dlg->close();
    return out;
}

// Every cell shows its whole text, and the signing time is the stored UTC time in local time.
void TestOfdSignUi::checkTableReadable(QTreeWidget* table)
{
    FVDocSignatureManager* sm = m_window->getDoc()->getSignatureManager();
    QCOMPARE(table->topLevelItemCount(), sm->signCount());
    for (int i = 0; i < table->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = table->topLevelItem(i);
        QDateTime stored = QDateTime::fromString(sm->getSignInfo(i).signTime, Qt::ISODate);
        QVERIFY2(stored.isValid() && stored.timeSpec() == Qt::UTC, qPrintable(sm->getSignInfo(i).signTime));
        QCOMPARE(row->text(2), stored.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        for (int c = 0; c < table->columnCount(); ++c) {
            const QModelIndex cell = table->model()->index(i, c);
            const int needed = table->fontMetrics().horizontalAdvance(row->text(c));
            QVERIFY2(table->visualRect(cell).width() > needed,
                     qPrintable(QStringLiteral("column %1 (%2) is %3 pixels wide for %4")
                                    .arg(c)
                                    .arg(row->text(c))
                                    .arg(table->visualRect(cell).width())
                                    .arg(needed)));
        }
    }
}

void TestOfdSignUi::signWithTheMouse()
{
    openFrame(m_copy);
    const QByteArray before = [&] {
        QFile f(m_copy);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    // The chooser is modal: its OK is clicked by real input once it shows; so is 是 of the question
    // that comes before the seal writes the file. Shown is exposed: by then a window manager has
    // given the window its place and size, and the buttons sit where they will be clicked.
    bool chooserSeen = false, asked = false;
    auto shown = [](QWidget* w) { return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed(); };
    QTimer poll;
    poll.setInterval(100);
    connect(&poll, &QTimer::timeout, this, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<FVMessageBox*>(top);
            if (box && shown(box) && !asked && box->text().contains(QStringLiteral("会立即写入文件"))) {
                asked = true;
                auto* yes = box->findChild<QPushButton*>(QStringLiteral("FVMessageBoxButton%1").arg(int(FVMessageBox::Yes)));
                QVERIFY(yes);
                const QPoint p = yes->mapToGlobal(yes->rect().center());
                QProcess::startDetached(
                    "xdotool", {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click", "1"});
                continue;
            }
            auto* dlg = qobject_cast<FVSignatureDlg*>(top);
            if (!dlg || !shown(dlg) || chooserSeen)
                continue;
            chooserSeen = true;
            auto* list = dlg->findChild<QListWidget*>(QStringLiteral("sealList"));
            QCOMPARE(list->item(0)->text(), QStringLiteral("测试印章"));
            QVERIFY(dlg->grab().save(m_shots + "/1-chooser.png"));
            auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("dlgOK"));
            const QPoint p = ok->mapToGlobal(ok->rect().center());
            QProcess::startDetached(
                "xdotool", {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click", "1"});
        }
    });
    poll.start();
    // The question is the user's to answer here, not the service mode's automatic "no".
    FVMessageBox::setServiceMode(false);
    clickRibbon(QStringLiteral("签章"), QStringLiteral("stamp_button_sign"));
    QTRY_VERIFY_WITH_TIMEOUT(chooserSeen, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(asked, 15000);
    poll.stop();
    FVMessageBox::setServiceMode(true);
    FVDocViewScene* view = m_window->getView();
    QTRY_COMPARE(view->tool(), 4);

    view->gotoPage(3);
    QTRY_COMPARE(view->curPageNo(), 3);
    fvSettle();
    const QSizeF page = m_window->getDoc()->getPageSizeF(3);
    const QPoint target = view->viewport()->mapToGlobal(
        view->physicalPagePosToclientViewPos(3, QPointF(page.width() / 3, page.height() / 3)).toPoint());
    QVERIFY(fvXdoClick(target));
    FVDocSignatureManager* sm = m_window->getDoc()->getSignatureManager();
    QTRY_COMPARE(sm->signCount(), 1);
    QTRY_COMPARE(view->tool(), 0);
    QCOMPARE(sm->getSignInfo(0).pages, QStringLiteral("3"));
    QVERIFY(!m_window->getDocChanged());
    shot(m_frame, "2-signed-page3");
    QFile f(m_copy);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() != before);
    closeFrame();
}

void TestOfdSignUi::verifyInASecondRun()
{
    openFrame(m_copy);
    QCOMPARE(batchVerdicts(QStringLiteral("3-second-run-valid")), QStringList{QStringLiteral("有效")});
    shot(m_frame, "4-second-run");
    closeFrame();
}

// An annotation added and not saved: the file still holds what was signed, so the signature
// is valid; "文档已被修改" is for a file changed after signing.
void TestOfdSignUi::unsavedEditsLeaveTheSignatureValid()
{
    openFrame(m_copy);
    FVDocument* doc = m_window->getDoc();
    QVERIFY(doc->getAnnotManager()->addAnnot(3, ANNOT_RANGE, QRectF(20, 20, 60, 40)));
    QTRY_VERIFY(m_window->getDocChanged());
    QCOMPARE(batchVerdicts(QStringLiteral("4-unsaved-edits-valid")), QStringList{QStringLiteral("有效")});
    closeFrame();
}

void TestOfdSignUi::tamperedInAThirdRun()
{
    QFile f(m_copy);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QMap<QString, QByteArray> entries = SealFixture::unzip(f.readAll());
    f.close();
    QString content;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it.key().contains(QLatin1String("Page_2")) && it.key().endsWith(QLatin1String("Content.xml")))
            content = it.key();
    QVERIFY2(!content.isEmpty(), qPrintable(QStringList(entries.keys()).join(',')));
    QByteArray& bytes = entries[content];
    bytes.insert(bytes.lastIndexOf("</"), ' ');
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(SealFixture::zip(entries));
    f.close();
    openFrame(m_copy);
    const QStringList verdicts = batchVerdicts(QStringLiteral("5-third-run-changed"));
    QCOMPARE(verdicts.size(), 1);
    QVERIFY(verdicts.first() != QStringLiteral("有效"));
    closeFrame();
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    // Signing times are stored in UTC; a zone eight hours away shows they are read in local time.
    qputenv("TZ", "Asia/Shanghai");
    QApplication app(argc, argv);
    TestOfdSignUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ofdsignui.moc"
