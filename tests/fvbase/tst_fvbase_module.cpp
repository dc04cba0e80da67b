/*
 * Loads a small test module by file name, calls the function found in it and checks the reasons
 * given when a lookup fails. The lookup uses the folder in FV_MODULE_DIR when that is set and the
 * libraries' own folder otherwise. The table-driven test relies on the variable being unset, so
 * the last test clears it again at its end.
 */
#include "fvbase/module.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Modules found beside the suite's libraries and their functions resolved, or a reason why not.
class TestFVBaseModule : public QObject {
    Q_OBJECT
private slots:
    void libraryFolderHoldsTheLibraries();
    void resolves_data();
    void resolves();
    void folderNamedByTheEnvironment();
};

void TestFVBaseModule::libraryFolderHoldsTheLibraries()
{
    const QString folder = fvbase::libraryFolder();
    QVERIFY(QFileInfo(folder).isAbsolute());
    QVERIFY2(QFileInfo::exists(folder + "/libFVBase.so"), qPrintable(folder));
}

void TestFVBaseModule::resolves_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("symbol");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("reasonNames");
    QTest::newRow("module and function") << "libfvbasetestmodule.so" << QByteArray("fvbaseTestAnswer") << true
                                         << QString();
    // The reason must name what is missing: the function when the module loads, the file when it
    // doesn't.
    QTest::newRow("function missing") << "libfvbasetestmodule.so" << QByteArray("noSuchFunction") << false
                                      << "noSuchFunction";
    QTest::newRow("module missing") << "libnosuchmodule.so" << QByteArray("fvbaseTestAnswer") << false
                                    << "libnosuchmodule.so";
    // A name is a file in the folder, never a path that leaves it for the loader's search.
    QTest::newRow("bare library name") << "libc.so.6" << QByteArray("getpid") << false << "libc.so.6";
}

void TestFVBaseModule::resolves()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, symbol);
    QFETCH(bool, found);
    QFETCH(QString, reasonNames);
    QString why;
    const QFunctionPointer fn = fvbase::moduleFunction(file, symbol.constData(), &why);
    QCOMPARE(fn != nullptr, found);
    if (found) {
        // A QFunctionPointer has no useful signature, so it is cast back to the function's real
        // type before the call.
        QCOMPARE(reinterpret_cast<int (*)()>(fn)(), 42);
        QVERIFY(why.isEmpty());
    } else {
        QVERIFY2(why.contains(reasonNames), qPrintable(why));
    }
}

// FV_MODULE_DIR moves the lookup: a module is found there, and not beside the libraries.
void TestFVBaseModule::folderNamedByTheEnvironment()
{
    QTemporaryDir elsewhere(QDir::current().absoluteFilePath("modules-XXXXXX"));
    QVERIFY(elsewhere.isValid());
    QVERIFY(
        QFile::copy(fvbase::libraryFolder() + "/libfvbasetestmodule.so", elsewhere.filePath("libfvbasetestmodule.so")));
    QTemporaryDir empty(QDir::current().absoluteFilePath("modules-XXXXXX"));
    QVERIFY(empty.isValid());
    QString why;
    // The empty folder comes first: the module still lies beside the libraries, so a lookup that
    // fell back to them would succeed here and fail the test.
    qputenv("FV_MODULE_DIR", QFile::encodeName(empty.path()));
    QCOMPARE(fvbase::moduleFolder(), empty.path());
    QVERIFY(!fvbase::moduleFunction("libfvbasetestmodule.so", "fvbaseTestAnswer", &why));
    QVERIFY2(why.contains(empty.path()), qPrintable(why));
    // The second change takes effect within the same process, so the folder can't be remembered
    // from the first lookup.
    qputenv("FV_MODULE_DIR", QFile::encodeName(elsewhere.path()));
    const QFunctionPointer fn = fvbase::moduleFunction("libfvbasetestmodule.so", "fvbaseTestAnswer", &why);
    // The text in why may be left from the failed lookup above, so only the pointer is tested.
    QVERIFY2(fn, qPrintable(why));
    QCOMPARE(reinterpret_cast<int (*)()>(fn)(), 42);
    qunsetenv("FV_MODULE_DIR");
    QCOMPARE(fvbase::moduleFolder(), fvbase::libraryFolder());
}

QTEST_GUILESS_MAIN(TestFVBaseModule)
#include "tst_fvbase_module.moc"
