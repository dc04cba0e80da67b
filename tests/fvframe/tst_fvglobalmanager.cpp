/*
 * Checks the application-wide manager for resource lookup, data-folder paths, remembered folders,
 * the recent-files list and log settings. The tests share one process and one singleton, and
 * initTestCase() points that singleton at a temporary data folder through an environment variable.
 * Table tests take their rows from the matching _data() slot, with marker strings for values that
 * are known only at run time. The persistence tests write through the manager and then read the
 * stored file back through a second object. Two recent-files tests use a list of their own in a
 * private folder, so they neither see nor change the shared one.
 */
#include "FVGlobalManager.h"
#include "Log.h"
#include "FVRecentFileManager.h"
#include "fulldisk.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestFVGlobalManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void resourceLookup_data();
    void resourceLookup();
    void configPaths_data();
    void configPaths();
    void rememberedFoldersPersist();
    void recentFilesPersistNewestFirst();
    void recentFilesCapAndEmptyPath();
    void recentFilesKeptOnFullDisk();
    void logSettingsFromConfig();

private:
    // Stands in for the user's data folder; QTemporaryDir deletes it together with the test
    // object.
    QTemporaryDir m_data;
    // Full path of the file placed in the share folder. It lies outside m_data, so
    // cleanupTestCase() has to remove it.
    QString m_installed;
};

void TestFVGlobalManager::initTestCase()
{
    QVERIFY(m_data.isValid());
    // Set ahead of the first instance() call here, so it applies even if the singleton reads its
    // folder only once.
    qputenv("FV_DATA_DIR", m_data.path().toUtf8());
    // An installed copy of a resource that is also compiled in: the installed one must win.
    m_installed = FVGlobalManager::instance()->shareFolder() + "fvframe-test/installed.txt";
    QVERIFY(QDir().mkpath(QFileInfo(m_installed).absolutePath()));
    QFile f(m_installed);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("installed");
}

void TestFVGlobalManager::cleanupTestCase()
{
    // The file goes first because rmdir() removes only an empty folder; anything else found there
    // keeps the folder alive.
    QFile::remove(m_installed);
    QDir().rmdir(QFileInfo(m_installed).absolutePath());
}

void TestFVGlobalManager::resourceLookup_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected");   // "<installed>" stands for the share-folder copy
    QTest::newRow("compiled under resources") << "ribbon/test_ribbon.xml" << ":/resources/ribbon/test_ribbon.xml";
    QTest::newRow("compiled at the root only") << "fvtest/root_only.txt" << ":/fvtest/root_only.txt";
    // The name exists at both resource levels, so this row fixes the order of the two lookups.
    QTest::newRow("resources prefix before root") << "both.txt" << ":/resources/both.txt";
    QTest::newRow("installed file first") << "fvframe-test/installed.txt" << "<installed>";
    QTest::newRow("missing gives empty") << "ribbon/no_such_ribbon.xml" << "";
    QTest::newRow("empty name") << "" << "";
}

void TestFVGlobalManager::resourceLookup()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    if (expected == "<installed>")
        expected = m_installed;
    QStringList logged;
    Log::instance()->setCaptureHook([&](Log::Severity, int, const QString& text) { logged << text; });
    QCOMPARE(FVGlobalManager::instance()->resource(relative), expected);
    Log::instance()->setCaptureHook(nullptr);
    // A missing resource is reported by its path.
    if (expected.isEmpty() && !relative.isEmpty())
        QVERIFY(logged.join('\n').contains(relative));
}

void TestFVGlobalManager::configPaths_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected");   // relative to the data folder; "-" means empty answer
    QTest::addColumn<bool>("isFolder");
    QTest::newRow("data folder") << "" << "/" << true;
    QTest::newRow("file") << "Config.ini" << "/Config.ini" << false;
    QTest::newRow("folder keeps its slash") << "stamp/stamp/" << "/stamp/stamp/" << true;
    QTest::newRow("leaving the folder") << "../outside.ini" << "-" << false;
    // A leading "/" is the data folder's root, never the file system's.
    QTest::newRow("leading slash stays inside") << "/etc/passwd" << "/etc/passwd" << false;
    QTest::newRow("template folder") << "/template/" << "/template/" << true;
    // The leading slash means the data folder, and ".." then climbs out of it, so the answer is
    // empty as for "../outside.ini".
    QTest::newRow("leading slash leaving the folder") << "/../outside.ini" << "-" << false;
}

void TestFVGlobalManager::configPaths()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    QFETCH(bool, isFolder);
    const QString got = FVGlobalManager::instance()->config(relative);
    if (expected == "-") {
        QVERIFY2(got.isEmpty(), qPrintable(got));
        return;
    }
    // The expected part starts with a slash: the empty name must give the data path plus "/", not
    // the bare path.
    QCOMPARE(got, QDir(m_data.path()).absolutePath() + expected);
    // Nothing in this test creates the folder, so config() must have made it by the time it
    // returns.
    if (isFolder)
        QVERIFY(QFileInfo(got).isDir());
    // Both lookups must agree on paths inside the folder; rows that leave it have already returned
    // above.
    QCOMPARE(FVGlobalManager::instance()->configData(relative), got);
}

void TestFVGlobalManager::rememberedFoldersPersist()
{
    FVGlobalManager* gm = FVGlobalManager::instance();
    gm->setLastOpenFilePath("/srv/公文/收文");
    gm->setLastSaveFilePath("/srv/out");
    gm->setLastWatermarkPicturePath("/srv/pics/mark.png");
    QCOMPARE(gm->lastOpenFilePath(), QString("/srv/公文/收文"));
    QCOMPARE(gm->lastSaveFilePath(), QString("/srv/out"));
    QCOMPARE(gm->lastWatermarkPicturePath(), QString("/srv/pics/mark.png"));
    // On disk, for the next run.
    QSettings s(gm->configData("Config.ini"), QSettings::IniFormat);
    // The codec has to be set before any value is read, or the Chinese path would be decoded
    // wrongly.
    s.setIniCodec("UTF-8");
    QCOMPARE(s.value("Paths/lastOpenFilePath").toString(), QString("/srv/公文/收文"));
}

void TestFVGlobalManager::recentFilesPersistNewestFirst()
{
    FVRecentFileManager* rm = FVGlobalManager::instance()->recentFileManager();
    // The added slash stops a sibling folder whose name merely begins with the same text from
    // matching.
    QVERIFY(rm->storePath().startsWith(QDir(m_data.path()).absolutePath() + "/"));
    rm->add("a.ofd", "/docs/a.ofd", "ofd");
    rm->add("b.pdf", "/docs/b.pdf", "pdf");
    rm->add("c.ofd", "http://host/c.ofd?docIndex=0", "ofd");
    rm->add("a2.ofd", "/docs/a.ofd", "ofd");   // same path again: moves to the front, renamed

    // Four adds give three entries: a, b, c are stored as c, b, a, and the second a moves to the
    // front, leaving a, c, b.
    const QStringList expected = {"/docs/a.ofd", "http://host/c.ofd?docIndex=0", "/docs/b.pdf"};
    QCOMPARE(rm->paths(), expected);
    QCOMPARE(rm->files().first().name, QString("a2.ofd"));

    // A second manager on the same store sees only what add() has already written; nothing asks
    // for a save.
    FVRecentFileManager reread(rm->storePath());
    QCOMPARE(reread.paths(), expected);
    QCOMPARE(reread.files().at(2).type, QString("pdf"));
}

void TestFVGlobalManager::recentFilesCapAndEmptyPath()
{
    QTemporaryDir dir;
    const QString store = dir.filePath("recent.json");
    FVRecentFileManager rm(store);
    rm.add("x", "", "ofd");
    QVERIFY(rm.files().isEmpty());
    // Five more than the cap are added, so f0 to f4 drop out and the last one, numbered MaxEntries
    // + 4, stands first.
    for (int i = 0; i < FVRecentFileManager::MaxEntries + 5; ++i)
        rm.add(QString("f%1.ofd").arg(i), QString("/d/f%1.ofd").arg(i), "ofd");
    QCOMPARE(rm.files().size(), int(FVRecentFileManager::MaxEntries));
    QCOMPARE(rm.paths().first(), QString("/d/f%1.ofd").arg(FVRecentFileManager::MaxEntries + 4));
    QCOMPARE(FVRecentFileManager(store).files().size(), int(FVRecentFileManager::MaxEntries));
}

void TestFVGlobalManager::recentFilesKeptOnFullDisk()
{
    QTemporaryDir dir;
    const QString store = dir.filePath("recent.json");
    FVRecentFileManager rm(store);
    rm.add("a.ofd", "/d/a.ofd", "ofd");
    QFile f(store);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Kept as raw bytes, so the later comparison also notices a truncated or partly rewritten
    // file.
    const QByteArray before = f.readAll();
    f.close();
    QStringList logged;
    Log::instance()->setCaptureHook([&](Log::Severity, int, const QString& t) { logged << t; });
    const FullDiskResult r = saveOnFullDisk(16, [&](QString*) {
        rm.add("b.ofd", "/d/b.ofd", "ofd");
        return false;
    });
    Log::instance()->setCaptureHook(nullptr);
    QVERIFY(r.ran);
    // This is the system's English text for EFBIG, the error for a write beyond the file size
    // limit; it shows that the write really failed and was logged.
    QVERIFY2(logged.join('\n').contains("File too large"), qPrintable(logged.join('\n')));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    // The failed save must also leave no temporary file beside the store.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"recent.json"});
}

void TestFVGlobalManager::logSettingsFromConfig()
{
    QSettings ini(FVGlobalManager::instance()->configData("Config.ini"), QSettings::IniFormat);
    ini.setValue("Log/Level", 5);
    ini.setValue("Log/Debug", true);
    // Written out now, because applyLogSettings() reads the file through the manager and not
    // through this object.
    ini.sync();
    FVGlobalManager::instance()->applyLogSettings();
    Log* log = Log::instance();
    QCOMPARE(log->threshold(), 5);
    QVERIFY(log->debugEnabled());
    QCOMPARE(log->logFile(), FVGlobalManager::instance()->config("log/") + "fvsuite.log");
    // With the threshold at 5, a message of level 13 reaches the file and one of level 4 does not.
    log->info(13, "written");
    log->info(4, "dropped");
    QFile f(log->logFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.contains("written"));
    QVERIFY(!text.contains("dropped"));
    // The logger is shared by the whole process, so the values set through the configuration are
    // undone here.
    log->setThreshold(0);
    log->setDebugEnabled(false);
}

// QCoreApplication is enough, since no test here creates a widget.
QTEST_GUILESS_MAIN(TestFVGlobalManager)
#include "tst_fvglobalmanager.moc"
