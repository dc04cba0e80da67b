/*
 * Checks how a frame finds, loads and uses plug-ins, from scanning a folder to opening documents,
 * creating ribbon controls and answering commands. Each test builds its own frame and lets the
 * module manager scan a folder filled with known files, then drives the frame and reads back what
 * the plug-in recorded in its properties. Some libraries load during the scan, while others stay
 * unloaded until something they declared is asked for. Log lines, message boxes and file dialogs
 * are captured rather than watched, and init() empties those records before each test function or
 * data row. File answers must be queued before the call that opens the dialog.
 */
#include "FVAbstractPlugin.h"
#include "FVChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVModuleManager.h"
#include "FVTestSeams.h"
#include "Log.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>

namespace {

// A child window made by the test and not by a plug-in, used to send control requests through the
// frame.
class PlainWindow : public FVChildFrame
{
public:
    explicit PlainWindow(FVMainWindow* mw) : FVChildFrame(mw, false) {}
};

// Places a plug-in folder's files: "good" and "noexport" are built libraries, "garbage" a text
// file with a library's name, "notes" a file that is no library at all.
bool placeFile(const QDir& dir, const QString& kind)
{
    // The library is copied, so each folder offers it under its own path and holds only the files
    // a test asked for.
    if (kind == "good")
        return QFile::copy(TEST_PLUGIN_FILE, dir.filePath("libgood.so"));
    // Unlike "good", this library is left unloaded by the folder scan until something needs it, as
    // manifestDefersLoading() shows.
    if (kind == "lazy")
        return QFile::copy(LAZY_PLUGIN_FILE, dir.filePath("liblazy.so"));
    if (kind == "noexport")
        return QFile::copy(NOEXPORT_PLUGIN_FILE, dir.filePath("libnoexport.so"));
    // Any kind not handled above ends up here, and all but "garbage" become notes.txt.
    QFile f(dir.filePath(kind == "garbage" ? "libgarbage.so" : "notes.txt"));
    return f.open(QIODevice::WriteOnly) && f.write("not a library\n") > 0;
}

// Whether the library at `path` is mapped into this process.
bool mapped(const QString& path)
{
    // RTLD_NOLOAD returns a handle only if the library is already resident, so the question itself
    // never loads it.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    // The handle counts as one more reference and was released above; only whether it was null
    // still matters.
    return handle != nullptr;
}

// Returns the full path, or an empty string if the file can't be opened. The content is flushed
// when f is destroyed on return, so the caller can open the file at once. An existing file of that
// name is overwritten.
QString writeFile(const QDir& dir, const QString& name, const QByteArray& content)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(content);
    return f.fileName();
}

} // namespace

class TestFVModuleManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void loadPlugins_data();
    void loadPlugins();
    void missingFolderIsAnError();
    void openRoutesBySuffix_data();
    void openRoutesBySuffix();
    void secondOpenShowsTheSameWindow();
    void openVerbReportsFailure();
    void controlsAndButtonsReachPlugins();
    void frameCommands_data();
    void frameCommands();
    void manifestDefersLoading();
    void manifestLoadsOnFirstNeed_data();
    void manifestLoadsOnFirstNeed();
    void shippedManifestsAgreeWithTheirPlugins();

private:
    // A frame whose plug-ins come from a folder holding the good test plug-in only.
    FVFrame* frameWithTestPlugin();

    QTemporaryDir m_data;
    // Holds just the good library and is filled once; the tests only scan it.
    QTemporaryDir m_pluginDir;
    // Documents to open. It is shared by all the tests, so one test's files are still there for
    // the next.
    QTemporaryDir m_files;
    // Log texts since the last init(), filled by the capture hook.
    QStringList m_log;
};

void TestFVModuleManager::initTestCase()
{
    QVERIFY(m_data.isValid() && m_pluginDir.isValid() && m_files.isValid());
    qputenv("FV_DATA_DIR", m_data.path().toUtf8());
    QVERIFY(placeFile(QDir(m_pluginDir.path()), "good"));
    FVMessageBox::setServiceMode(true);
    // The hook stays in place for the whole run and appends to the member list, so tests read
    // m_log without installing anything.
    Log::instance()->setCaptureHook([this](Log::Severity, int, const QString& text) { m_log << text; });
}

// Qt Test calls this before each test function and each data row, so a row never sees the messages
// or dialogs of the one before.
void TestFVModuleManager::init()
{
    m_log.clear();
    FVTestSeams::reset();
}

// The caller owns the frame; the tests here hold it in a QScopedPointer.
FVFrame* TestFVModuleManager::frameWithTestPlugin()
{
    auto* frame = new FVFrame(nullptr, true);
    frame->moduleManager()->loadPlugins(m_pluginDir.path());
    return frame;
}

void TestFVModuleManager::loadPlugins_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<QStringList>("failed");   // file names, in name order
    QTest::newRow("good plug-in") << QStringList{"good"} << 1 << QStringList{};
    QTest::newRow("library without export") << QStringList{"noexport"} << 0 << QStringList{"libnoexport.so"};
    QTest::newRow("not a library") << QStringList{"garbage"} << 0 << QStringList{"libgarbage.so"};
    QTest::newRow("other files ignored") << QStringList{"notes"} << 0 << QStringList{};
    // The failures are expected in name order, whatever order the files were placed in, and one
    // bad library must not stop the scan before the good one.
    QTest::newRow("mixed folder keeps the good one")
        << QStringList{"garbage", "good", "noexport", "notes"} << 1
        << QStringList{"libgarbage.so", "libnoexport.so"};
    QTest::newRow("empty folder") << QStringList{} << 0 << QStringList{};
}

void TestFVModuleManager::loadPlugins()
{
    QFETCH(QStringList, files);
    QFETCH(int, loaded);
    QFETCH(QStringList, failed);
    QTemporaryDir dir;
    for (const QString& kind : files)
        QVERIFY(placeFile(QDir(dir.path()), kind));

    FVFrame frame(nullptr, true);
    FVModuleManager* mm = frame.moduleManager();
    mm->loadPlugins(dir.path());

    QCOMPARE(mm->plugins().size(), loaded);
    // The plug-in sets this property itself, so it proves that initialisation ran and not just
    // that the library was loaded.
    for (FVAbstractPlugin* p : mm->plugins())
        QVERIFY(p->property("initialised").toBool());
    QStringList errorFiles;
    for (const FVModuleManager::LoadError& e : mm->loadErrors()) {
        errorFiles << QFileInfo(e.file).fileName();
        QVERIFY(!e.reason.isEmpty());
        // Each recorded failure must also appear in the log with its full path, so it can be found
        // without asking the manager.
        const bool logged = std::any_of(m_log.begin(), m_log.end(),
                                        [&](const QString& line) { return line.contains(e.file); });
        QVERIFY2(logged, qPrintable(e.file));
    }
    QCOMPARE(errorFiles, failed);
}

void TestFVModuleManager::missingFolderIsAnError()
{
    FVFrame frame(nullptr, true);
    frame.moduleManager()->loadPlugins(m_files.filePath("no-such-folder"));
    QVERIFY(frame.moduleManager()->plugins().isEmpty());
    // An existing but empty folder gives no error, as a row of loadPlugins() shows; a folder that
    // isn't there gives exactly one.
    QCOMPARE(frame.moduleManager()->loadErrors().size(), 1);
}

void TestFVModuleManager::openRoutesBySuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");   // empty: the file is not created
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("error");
    QTest::newRow("suffix of the plug-in") << "a.fvt" << QByteArray("FVTEST") << true << "";
    QTest::newRow("upper-case suffix") << "B.FVT" << QByteArray("FVTEST") << true << "";
    QTest::newRow("mixed-case second suffix") << "c.TsT" << QByteArray("FVTEST") << true << "";
    // A file that no plug-in claims and a file its plug-in refuses give different messages, so the
    // rows tell routing failures from content failures.
    QTest::newRow("no plug-in for the suffix") << "d.ofd" << QByteArray("FVTEST") << false << "没有能打开此类文件的插件";
    QTest::newRow("no suffix") << "e" << QByteArray("FVTEST") << false << "没有能打开此类文件的插件";
    QTest::newRow("plug-in refuses the content") << "f.fvt" << QByteArray("other") << false << "文档打开失败!";
    QTest::newRow("missing file") << "g.fvt" << QByteArray() << false << "文件不存在";
}

void TestFVModuleManager::openRoutesBySuffix()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, opened);
    QFETCH(QString, error);
    // Empty content marks the missing-file row: the path is built but nothing is written there.
    const QString path = content.isEmpty() ? m_files.filePath(name) : writeFile(QDir(m_files.path()), name, content);
    QScopedPointer<FVFrame> frame(frameWithTestPlugin());
    QCOMPARE(frame->openFileByPath(path), opened);
    // A failed open must not leave an empty window behind.
    QCOMPARE(frame->childFrames().size(), opened ? 1 : 0);
    if (opened) {
        QCOMPARE(frame->activeMdiChild()->getTitle(3), path);
        // The plug-in lists the paths it was asked to open, which shows that the request reached
        // it once and with the path unchanged.
        QCOMPARE(frame->moduleManager()->plugins().first()->property("opened").toStringList(), QStringList{path});
    } else {
        QVERIFY2(frame->lastOpenError().contains(error), qPrintable(frame->lastOpenError()));
    }
}

void TestFVModuleManager::secondOpenShowsTheSameWindow()
{
    const QString a = writeFile(QDir(m_files.path()), "same.fvt", "FVTEST");
    const QString b = writeFile(QDir(m_files.path()), "other.fvt", "FVTEST");
    QScopedPointer<FVFrame> frame(frameWithTestPlugin());
    QVERIFY(frame->openFile(a));
    QVERIFY(frame->openFileByPath(b));
    // The same file spelled with "/./" in its path; comparing the raw strings would open it twice.
    QVERIFY(frame->openFileByPath(m_files.path() + "/./same.fvt"));
    QCOMPARE(frame->childFrames().size(), 2);
    // The third open must bring the first window back to the front, since the second file was
    // active until then.
    QCOMPARE(frame->activeMdiChild()->getTitle(3), a);
    // Three requests but two entries: the repeated one was answered by the frame without calling
    // the plug-in.
    QCOMPARE(frame->moduleManager()->plugins().first()->property("opened").toStringList().size(), 2);
}

void TestFVModuleManager::openVerbReportsFailure()
{
    const QString path = writeFile(QDir(m_files.path()), "h.ofd", "x");
    QScopedPointer<FVFrame> frame(frameWithTestPlugin());
    QCOMPARE(frame->dynamicCall("openFile", {path}), QVariant(false));
    // Called as a verb, a failed open also shows the user a message box, and its text must name
    // the file.
    QCOMPARE(FVTestSeams::lastMessageBox().title, QString("错误"));
    QVERIFY(FVTestSeams::lastMessageBox().text.contains(path));

    // "openFile" without a path asks for one; a cancelled dialog is no error.
    FVTestSeams::reset();
    // An empty answer plays the part of a cancelled dialog.
    FVTestSeams::queueFileAnswer(QString());
    QCOMPARE(frame->dynamicCall("openFile", {}), QVariant(false));
    QCOMPARE(FVTestSeams::filePickers().size(), 1);
    // The filter is made from the suffixes of the plug-ins at hand, here those of the test
    // plug-in.
    QVERIFY(FVTestSeams::filePickers().first().filter.contains("*.fvt"));
    // The reset above cleared the box from the first call, so one found here could only come from
    // the cancelled dialog.
    QVERIFY(FVTestSeams::messageBoxes().isEmpty());

    const QString chosen = writeFile(QDir(m_files.path()), "chosen.fvt", "FVTEST");
    FVTestSeams::queueFileAnswer(chosen);
    QCOMPARE(frame->dynamicCall("openFile", {}), QVariant(true));
    QCOMPARE(frame->activeMdiChild()->getTitle(3), chosen);
}

void TestFVModuleManager::controlsAndButtonsReachPlugins()
{
    QScopedPointer<FVFrame> frame(frameWithTestPlugin());
    FVAbstractPlugin* plugin = frame->moduleManager()->plugins().first();
    auto* w = new PlainWindow(frame.data());
    frame->addChildFrame(w, true);
    // Called directly in place of a ribbon being built; the control's name must travel through the
    // frame to the plug-in.
    w->onCreateControl("annot_button_display_mask", "FVRibbonControlButton");
    QCOMPARE(plugin->property("controls").toStringList(), QStringList{"annot_button_display_mask"});

    const QList<QWidget*> buttons = frame->moduleManager()->funcButtons("fromTwainBtn", 1);
    QCOMPARE(buttons.size(), 1);
    // funcButtons() hands the widgets over to its caller, so the test deletes them.
    qDeleteAll(buttons);
    // The same name with another second argument yields nothing, so a button is matched on both
    // values.
    QVERIFY(frame->moduleManager()->funcButtons("fromTwainBtn", 2).isEmpty());
}

void TestFVModuleManager::frameCommands_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("retCode");
    QTest::newRow("unknown interface") << R"({"interface":"noSuchCommand","params":{}})" << 2;
    QTest::newRow("empty interface") << R"({"interface":""})" << 2;
    QTest::newRow("not JSON") << "printFile please" << 3;
    // Valid JSON that is not an object gets the same code as text that can't be parsed, while an
    // object naming no known command gets 2.
    QTest::newRow("JSON but no object") << "[1,2]" << 3;
}

void TestFVModuleManager::frameCommands()
{
    QFETCH(QString, request);
    QFETCH(int, retCode);
    FVFrame frame(nullptr, true);
    const QByteArray answer = frame.parseCmd(request);
    // The reply must be pure JSON text, without a string terminator carried along in the byte
    // array.
    QVERIFY(!answer.contains('\0'));
    const QJsonObject o = QJsonDocument::fromJson(answer).object();
    // A missing or non-numeric code reads as -1, which no row expects, so it can't pass by
    // accident.
    QCOMPARE(o.value("ret_code").toInt(-1), retCode);
    QVERIFY(!o.value("msg").toString().isEmpty());
}

void TestFVModuleManager::manifestDefersLoading()
{
    QTemporaryDir dir;
    QVERIFY(placeFile(QDir(dir.path()), "lazy"));
    const QString lib = QDir(dir.path()).filePath("liblazy.so");
    FVFrame frame(nullptr, true);
    frame.moduleManager()->loadPlugins(dir.path());
    QVERIFY(frame.moduleManager()->plugins().isEmpty());
    // Asks the dynamic loader itself, so a library that was mapped but not yet listed as a plug-in
    // would still be noticed.
    QVERIFY(!mapped(lib));
    QVERIFY(frame.moduleManager()->loadErrors().isEmpty());

    const QString path = writeFile(QDir(m_files.path()), "lazy.fvt", "FVTEST");
    QVERIFY(frame.openFileByPath(path));
    // Opening one matching file has to map the library, create and initialise the plug-in and show
    // the document, all within the same call.
    QVERIFY(mapped(lib));
    QCOMPARE(frame.moduleManager()->plugins().size(), 1);
    QVERIFY(frame.moduleManager()->plugins().first()->property("initialised").toBool());
    QCOMPARE(frame.activeMdiChild()->getTitle(3), path);
}

void TestFVModuleManager::manifestLoadsOnFirstNeed_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("file of its suffix") << "open" << "a.fvt" << true;
    QTest::newRow("suffix in another case") << "open" << "b.Tst" << true;
    QTest::newRow("file of another suffix") << "open" << "c.ofd" << false;
    QTest::newRow("its ribbon control") << "control" << "annot_button_display_mask" << true;
    QTest::newRow("another ribbon control") << "control" << "page_button_single" << false;
    QTest::newRow("its title-bar button") << "button" << "fromTwainBtn" << true;
    QTest::newRow("another title-bar button") << "button" << "otherBtn" << false;
    // Listing suffixes in the dialog needs only what was declared, so the library must stay
    // unloaded even though its suffixes appear.
    QTest::newRow("file dialog lists its suffixes") << "dialog" << "*.fvt *.tst" << false;
}

// Routing, controls and buttons reach a plug-in not loaded yet; what it did not declare leaves it unloaded.
void TestFVModuleManager::manifestLoadsOnFirstNeed()
{
    QFETCH(QString, action);
    QFETCH(QString, argument);
    QFETCH(bool, loaded);
    QTemporaryDir dir;
    QVERIFY(placeFile(QDir(dir.path()), "lazy"));
    const QString lib = QDir(dir.path()).filePath("liblazy.so");
    QScopedPointer<FVFrame> frame(new FVFrame(nullptr, true));
    FVModuleManager* mm = frame->moduleManager();
    mm->loadPlugins(dir.path());
    // Each row starts with a new frame and an unloaded library, so the checks at the end measure
    // this row's action alone.
    QVERIFY(!mm->isLoaded(lib));

    if (action == "open") {
        const QString path = writeFile(QDir(m_files.path()), argument, "FVTEST");
        QCOMPARE(frame->openFileByPath(path), loaded);
        if (!loaded)
            QVERIFY(frame->lastOpenError().contains("没有能打开此类文件的插件"));
    } else if (action == "control") {
        auto* w = new PlainWindow(frame.data());
        frame->addChildFrame(w, true);
        // Runs for undeclared controls too; for those the plug-in list must still be empty at the
        // end.
        w->onCreateControl(argument, "FVRibbonControlButton");
        if (loaded)
            QCOMPARE(mm->plugins().first()->property("controls").toStringList(), QStringList{argument});
    } else if (action == "button") {
        const QList<QWidget*> buttons = mm->funcButtons(argument, 1);
        // An undeclared button gives an empty list, and qDeleteAll() then does nothing.
        QCOMPARE(buttons.size(), loaded ? 1 : 0);
        qDeleteAll(buttons);
    } else if (action == "dialog") {
        FVTestSeams::queueFileAnswer(QString());
        // An empty path makes the frame ask for a file; the queued empty answer cancels that, so
        // the call returns false.
        QVERIFY(!frame->openFileByPath(QString()));
        QCOMPARE(FVTestSeams::filePickers().size(), 1);
        QVERIFY2(FVTestSeams::filePickers().first().filter.contains(argument),
                 qPrintable(FVTestSeams::filePickers().first().filter));
    }
    // Both directions count: a declared need must load the library, and anything else must leave
    // it alone.
    QCOMPARE(mm->isLoaded(lib), loaded);
    QCOMPARE(mm->plugins().size(), loaded ? 1 : 0);
}

// A manifest that drifted from its plug-in's code would leave files of a kind unopenable.
void TestFVModuleManager::shippedManifestsAgreeWithTheirPlugins()
{
    // The folder is fixed at build time and may hold no libraries; the test is then skipped rather
    // than failed.
    const QDir dir(QStringLiteral(FV_PLUGIN_DIR));
    if (dir.entryList({"*.so"}, QDir::Files).isEmpty())
        QSKIP("the suite's plug-ins are not built");
    FVFrame frame(nullptr, true);
    FVModuleManager* mm = frame.moduleManager();
    mm->loadPlugins(dir.path());
    // Taken before any plug-in is asked for, so deferred ones contribute their declared suffixes.
    // The copy is compared later with the answers of the loaded plug-ins.
    const QStringList declared = mm->supportedSuffixes();
    for (const QString& suffix : declared) {
        // Asking for the plug-in behind a suffix loads it if needed; a null answer means that a
        // declared suffix leads nowhere.
        FVAbstractPlugin* p = mm->pluginForSuffix(suffix);
        QVERIFY2(p, qPrintable(suffix));
    }
    // Every plug-in loaded now; what the plug-ins answer is what their manifests declared.
    QCOMPARE(mm->supportedSuffixes(), declared);
    // Guards against an empty list, with which the loop and the comparison above would pass
    // without testing anything.
    QVERIFY(declared.contains("ofd") && declared.contains("pdf"));
    const QList<QWidget*> buttons = mm->funcButtons("fromTwainBtn", 1);
    QVERIFY(!buttons.isEmpty());
    qDeleteAll(buttons);
    // Checked last, because a deferred library can fail as late as its first use, in the loop or
    // in funcButtons().
    QVERIFY(mm->loadErrors().isEmpty());
}

// The frames and child windows are widgets, so this program needs the full QApplication that
// QTEST_MAIN creates.
QTEST_MAIN(TestFVModuleManager)
#include "tst_fvmodulemanager.moc"
