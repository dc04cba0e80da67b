// A document the user protected with "文档加密" is closed and opened again through the open
// dialog: it asks for the password before any view reads it; a right one shows the pages, a
// wrong one asks again, cancelling leaves no window. Under a display, the same with real input
// and a second run of the program.
#include "FVDecryptDlg.h"
#include "FVDocEncryptManager.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVEncryptDlg.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "OfdTestFixture.h"
#include "framewindow.h"
#include "inkpixels.h"
#include "modaldriver.h"
#include "programrun.h"
#include "xinput.h"
#include "xmodal.h"

#include <QApplication>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const char kPassword[] = "s3cret!";

// "文档加密" from the application menu: by password, or bound to this machine.
void encryptThroughMenu(FVFixedChildFrame* window, bool machine)
{
    bool done = false;
    fvWhenShown<FVEncryptDlg>([&](FVEncryptDlg* dlg) {
        if (machine) {
            QTest::mouseClick(dlg->findChild<QRadioButton*>("encryptMachine"), Qt::LeftButton, Qt::NoModifier,
                              QPoint(5, 5));
        } else {
            fvTypeInto(dlg->findChild<QLineEdit*>("password"), QString::fromLatin1(kPassword));
            fvTypeInto(dlg->findChild<QLineEdit*>("confirmPassword"), QString::fromLatin1(kPassword));
        }
        QTest::mouseClick(dlg->findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
        done = true;
    });
    // Encryption writes the file at once and asks first.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    fvRunSystemMenuEntry(window, QStringLiteral("ribbon_start_action_encrypt"));
    QVERIFY(done);
}

} // namespace

class TestEncryptedApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { FVTestSeams::reset(); }
    void reopenAsksForPassword_data();
    void reopenAsksForPassword();
    void programReopensWithRealInput();

private:
    QString writeDocument(const QString& name);
    QTemporaryDir m_tmp;
    QString m_shots;
};

void TestEncryptedApp::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    m_shots = fvShotDir(QStringLiteral("encrypted"));
}

QString TestEncryptedApp::writeDocument(const QString& name)
{
    const QString file = m_tmp.filePath(name + QStringLiteral(".ofd"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(ofdtest::ofdBytes(2)) <= 0)
        return QString();
    return file;
}

void TestEncryptedApp::reopenAsksForPassword_data()
{
    QTest::addColumn<bool>("machine");
    QTest::addColumn<QStringList>("answers"); // typed passwords in turn; a null entry cancels
    QTest::addColumn<bool>("opens");
    const QString right = QString::fromLatin1(kPassword);
    QTest::newRow("right password") << false << QStringList{right} << true;
    QTest::newRow("wrong, then right") << false << QStringList{"nope", right} << true;
    QTest::newRow("wrong, then cancel") << false << QStringList{"nope", QString()} << false;
    QTest::newRow("cancel") << false << QStringList{QString()} << false;
    QTest::newRow("bound to this machine") << true << QStringList() << true;
    // Nobody there to answer (the message boxes' service mode): no question, a reason instead.
    QTest::newRow("nobody to answer") << false << QStringList() << false;
}

void TestEncryptedApp::reopenAsksForPassword()
{
    QFETCH(bool, machine);
    QFETCH(QStringList, answers);
    QFETCH(bool, opens);
    const QString file = writeDocument(QStringLiteral("locked%1").arg(QTest::currentDataTag()).remove(' ').remove(','));
    QVERIFY(!file.isEmpty());
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* window = nullptr;
    FV_SHOW_AND_OPEN(&frame, file, QRect(0, 0, 1280, 900), window);
    encryptThroughMenu(window, machine);
    QVERIFY(FVDocEncryptManager::isEncryptedFile(file));
    QVERIFY(frame.dynamicCall(QStringLiteral("closeFile"), {}).toBool());
    QVERIFY(frame.childFrames().isEmpty());
    FVTestSeams::reset(); // only the boxes of the reopen count below

    // Reopened through the open dialog; the password dialog gets the answers in turn.
    const bool unattended = !machine && answers.isEmpty();
    FVMessageBox::setServiceMode(unattended);
    FVTestSeams::queueFileAnswer(file);
    const int wrong = answers.filter(QRegularExpression("^nope$")).size();
    for (int i = 0; i < wrong; ++i)
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    int asked = 0;
    if (!machine && !unattended) {
        fvWhenShown<FVDecryptDlg>([&](FVDecryptDlg* dlg) {
            QVERIFY2(!dlg->findChild<QLineEdit*>("password")->isHidden(), "no password field");
            QVERIFY(fvShoot(dlg, m_shots, QStringLiteral("password-asked")));
            for (const QString& a : answers) {
                ++asked;
                if (a.isNull()) {
                    QTest::mouseClick(dlg->findChild<QPushButton*>("dlgCancel"), Qt::LeftButton);
                    return;
                }
                fvTypeInto(dlg->findChild<QLineEdit*>("password"), a);
                QTest::mouseClick(dlg->findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
            }
        });
    }
    const bool opened = frame.dynamicCall(QStringLiteral("openFile"), {}).toBool();
    FVMessageBox::setServiceMode(false);
    QCOMPARE(frame.lastOpenError().contains(QStringLiteral("文档已加密，未能解密")), unattended);
    QCOMPARE(asked, answers.size());
    QCOMPARE(opened, opens);
    QStringList boxes;
    for (const FVTestSeams::MessageBoxRecord& r : FVTestSeams::messageBoxes())
        if (!r.serviceMode)
            boxes << r.text;
    QStringList expected;
    for (int i = 0; i < wrong; ++i)
        expected << QStringLiteral("口令错误，请重新输入！");
    QCOMPARE(boxes, expected);
    if (!opens) {
        QVERIFY(frame.childFrames().isEmpty());
        QVERIFY(!FVDocManager::instance()->getDoc(file));
        return;
    }
    window = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
    QVERIFY(window && window->getDoc());
    QCOMPARE(window->getDoc()->getPageCount(), 2);
    QCOMPARE(window->getView()->getDoc(), window->getDoc());
    QTRY_VERIFY_WITH_TIMEOUT(!window->getView()->isRendering(), 30000);
    QVERIFY2(fvInkPixels(window->getView()->grab().toImage(), 160) > 0, "the page view shows nothing");
    FVTitleBarTabItem* tab = frame.titleBar()->naviBar()->findItem(window);
    QVERIFY(tab && tab->hasEncrypt(FVTitleBarTabItem::EncryptedMark));
    // The tab shows the file's name like any other, and its path under the pointer.
    QCOMPARE(tab->text(), QFileInfo(file).fileName());
    QCOMPARE(tab->tips(), QFileInfo(file).absoluteFilePath());
    // Its label shows the name, whole or, on a narrow strip, as its first two characters, "…" and
    // its end; never nothing.
    const QString whole = tab->text();
    const auto showsName = [&](QLabel* l) {
        const QString t = l->text();
        return l->isVisible() && (t == whole || (t.startsWith(whole.left(2) + QChar(0x2026)) && t.size() > 3));
    };
    const auto labels = [&] {
        QStringList seen;
        for (QLabel* l : tab->findChildren<QLabel*>())
            seen << QStringLiteral("%1%2").arg(l->text(), l->isVisible() ? QString() : QStringLiteral(" (hidden)"));
        return seen.join(QStringLiteral(", "));
    };
    QLabel* name = nullptr;
    // One list for both ends of the search; a loaded machine may take a while to lay the strip out.
    const auto namedLabel = [&] {
        const QList<QLabel*> all = tab->findChildren<QLabel*>();
        return std::any_of(all.cbegin(), all.cend(), [&](QLabel* l) { return showsName(l) && (name = l); });
    };
    QTRY_VERIFY2_WITH_TIMEOUT(namedLabel(), qPrintable(QStringLiteral("the tab shows no name: ") + labels()), 30000);
    QVERIFY(name->fontMetrics().horizontalAdvance(name->text()) <= name->contentsRect().width());
    QVERIFY(fvShoot(&frame, m_shots, QStringLiteral("reopened-%1").arg(machine ? "machine" : "password")));
}

// Real input on the test display: the password set through the menu, then the program run
// again on the file: a wrong password asks again, Escape on a later run leaves the program
// running without a window, the right password shows the pages.
void TestEncryptedApp::programReopensWithRealInput()
{
#ifndef FVSUITE_EXE
    QSKIP("the desktop program is not built");
#else
    FV_REQUIRE_X_INPUT();
    if (QStandardPaths::findExecutable("import").isEmpty())
        QSKIP("ImageMagick's import is not installed (scripts/setup-deps installs it)");
    const QString token = QStringLiteral("encrun%1").arg(QCoreApplication::applicationPid());
    const QString file = writeDocument(token);
    QVERIFY(!file.isEmpty());
    {
        FVFrame frame(nullptr, false);
        FVFixedChildFrame* window = nullptr;
        FV_SHOW_AND_OPEN(&frame, file, QRect(0, 0, 1280, 900), window);
        FVRibbonBar* bar = window->ribbonBar();
        QAbstractButton* opener = nullptr;
        for (QAbstractButton* b : bar->findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("文件") && b->isVisible())
                opener = b;
        QVERIFY(opener);
        QVERIFY(fvXdoClick(opener->mapToGlobal(opener->rect().center())));
        auto* entry = bar->systemMenu()->findChild<QToolButton*>(QStringLiteral("ribbon_start_action_encrypt"));
        QTRY_VERIFY(entry && entry->isVisible());
        // The dialog's modal loop runs inside the click below; its steps run from the event loop.
        ModalRun typing;
        whenShown<FVEncryptDlg>(
            [&typing](FVEncryptDlg* dlg) {
                for (const char* field : {"password", "confirmPassword"}) {
                    typing.at(QStringLiteral("typing into ") + QLatin1String(field));
                    auto* edit = dlg->findChild<QLineEdit*>(field);
                    QVERIFY(edit && fvXdoClick(edit->mapToGlobal(edit->rect().center())));
                    QVERIFY(fvXdo({"type", "--delay", "40", kPassword}));
                }
                QTRY_COMPARE(dlg->findChild<QLineEdit*>("confirmPassword")->text(), QString::fromLatin1(kPassword));
                typing.at(QStringLiteral("pressing Return"));
                QVERIFY(fvXdo({"key", "Return"}));
            },
            &typing);
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes); // the write-now question
        QVERIFY(fvXdoClick(entry->mapToGlobal(entry->rect().center())));
        QVERIFY2(typing.succeeded(), typing.failure().constData());
        QTRY_VERIFY(FVDocEncryptManager::isEncryptedFile(file));
        FVMessageBox::setServiceMode(true);
        frame.close();
        FVMessageBox::setServiceMode(false);
    }

    auto run = [&](const QString& data, QProcess& app) {
        return fvStartProgram(app, FVSUITE_EXE, file, FV_PLUGIN_DIR, m_tmp.filePath(data));
    };
    auto shoot = [&](const QString& name) {
        QVERIFY(fvXRun("import", {"-window", "root", m_shots + '/' + name + ".png"}));
    };
    auto typeInto = [](const QString& window, const QString& text) {
        QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", window}));
        QVERIFY(fvXRun("xdotool", {"type", "--delay", "40", text}));
        QVERIFY(fvXRun("xdotool", {"key", "Return"}));
    };

    // Second run: Escape at the question; the program stays, with no window and no error.
    {
        QProcess app;
        QVERIFY(run("cancel-run", app));
        const QString ask = fvWaitForXWindow(QStringLiteral("^文档解密$"));
        QVERIFY2(!ask.isEmpty(), "the program did not ask for the password");
        shoot("program-asks");
        QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", ask}));
        QVERIFY(fvXRun("xdotool", {"key", "Escape"}));
        QVERIFY2(fvWaitForPolled([] { return !fvXWindowShown(QStringLiteral("^文档解密$")); }, 15000),
                 "Escape did not close the password question");
        // Ctrl+O reaches the program after what the cancel left queued: once its picker shows, an
        // error box or an exit would have come.
        QVERIFY(fvXRun("xdotool", {"key", "ctrl+o"}));
        const QString picker = fvWaitForXWindow(QStringLiteral("^打开$"));
        QVERIFY2(!picker.isEmpty(), "the program did not answer Ctrl+O after the cancelled question");
        shoot("program-after-cancel");
        QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", picker}));
        QVERIFY(fvXRun("xdotool", {"key", "Escape"}));
        QCOMPARE(app.state(), QProcess::Running);
        QString boxes;
        fvXRun("xdotool", {"search", "--onlyvisible", "--name", "^错误$"}, &boxes);
        QVERIFY2(boxes.isEmpty(), "a cancelled password question was reported as an error");
        app.kill();
        app.waitForFinished(5000);
    }
    // Third run: a wrong password, the notice, then the right one.
    QProcess app;
    QVERIFY(run("open-run", app));
    QString ask = fvWaitForXWindow(QStringLiteral("^文档解密$"));
    QVERIFY2(!ask.isEmpty(), "the program did not ask for the password");
    typeInto(ask, QStringLiteral("nope"));
    const QString notice = fvWaitForXWindow(QStringLiteral("^提示$"));
    QVERIFY2(!notice.isEmpty(), "a wrong password gave no notice");
    shoot("program-wrong-password");
    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", notice}));
    QVERIFY(fvXRun("xdotool", {"key", "Return"}));
    typeInto(ask, QString::fromLatin1(kPassword));
    QVERIFY2(!fvWaitForXWindow(token).isEmpty(), "the unlocked document shows no window");
    QString log;
    QTest::qWaitFor(
        [&] {
            QFile f(m_tmp.filePath("open-run/log/fvsuite.log"));
            if (f.open(QIODevice::ReadOnly))
                log = QString::fromUtf8(f.readAll());
            return log.contains("OfdChildFrame::updateRibbons 65535");
        },
        30000);
    QVERIFY2(log.contains("OfdChildFrame::updateRibbons 65535"), qPrintable(log.right(2000)));
    // The program speaks Chinese also in Qt's own dialogs.
    QVERIFY2(log.contains("fvsuite: translations"), qPrintable(log.left(2000)));
    QVERIFY2(fvWaitForDrawn(app), "the unlocked document was not drawn");
    shoot("program-unlocked");
    QCOMPARE(app.state(), QProcess::Running);
    app.kill();
    app.waitForFinished(5000);
#endif
}

int main(int argc, char* argv[])
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestEncryptedApp t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_encryptedapp.moc"
