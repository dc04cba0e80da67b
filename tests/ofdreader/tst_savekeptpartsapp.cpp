// One change made in the desktop frame by real pointer and key input (a typed line, or a
// bookmark from the navigation panel), then Ctrl+S, on a document built in code and on real
// files with bookmarks, annotations, custom tags, attachments and seals. Every other part of the
// package keeps its bytes; in the changed part every element the change did not touch keeps its
// stored attributes and digits. The program, started a second time on each file, shows it.
#include "FVDocBookmarkManager.h"
#include "FVDocSignatureManager.h"
#include "FVDocObjectManager_Ofd.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFixedDocEditScene.h"
#include "FVFixedDocEditScene_p.h"
#include "FVFixedDocViewScene.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "GraphicsEditRectItem.h"
#include "editfixture.h"
#include "filebytes.h"
#include "framewindow.h"
#include "navipanel.h"
#include "ofdbuilder.h"
#include "samples.h"
#include "savedparts.h"
#include "programrun.h"
#include "texteditinput.h"
#include "xinput.h"
#include "settle.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {
// What a change may rewrite in a part it touches: elements by local name, at depths `from` to
// `to`. Every other element there keeps what was stored, to the digit.
struct Rewritable {
    int from, to;
    QStringList names;
};

Rewritable rewritableIn(const QString& part)
{
    if (part.endsWith(QLatin1String("/Content.xml"))) // the edited object, its runs and blocks
        return {4, 99, {"TextObject", "TextCode", "CGTransform", "Glyphs", "FillColor", "StrokeColor", "PageBlock"}};
    if (part.endsWith(QLatin1String("Document.xml"))) // the ID counter, the bookmark list
        return {2, 3, {"CommonData", "MaxUnitID", "Bookmarks"}};
    return {2, 3, {"Fonts"}}; // a resource list: a font for the typed text
}

// The size the object's glyphs show at, in millimetres.
double shownSizeMm(const fixdoc::PageObject& o)
{
    const double scale = std::hypot(o.ctm.m21(), o.ctm.m22());
    return o.fontSize * (scale > 0 ? scale : 1.0);
}
} // namespace

class TestSaveKeptPartsApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void oneChangeRewritesOnlyItsPart_data();
    void oneChangeRewritesOnlyItsPart();
    void secondRunShowsEachFile();

private:
    void typeIntoALine(const QString& typed);
    void addBookmark(const QString& name);
    void shot(const QString& name);
    FVFixedDocViewScene* view() const { return static_cast<FVFixedDocViewScene*>(m_window->getView()); }
    FVFixedDocEditScenePrivate* dp() const { return view()->editScene()->d_func(); }

    QTemporaryDir m_tmp;
    QString m_shots;
    QStringList m_saved; // the files saved, for the second run
    std::unique_ptr<FVFrame> m_frame;
    FVFixedChildFrame* m_window = nullptr;
};

void TestSaveKeptPartsApp::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    if (editFixtureFontProgram().isEmpty())
        QSKIP("DejaVu Sans (fonts-dejavu-core) is not installed");
    QVERIFY(m_tmp.isValid());
    m_shots = fvShotDir(QStringLiteral("savekeptparts"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    // A box nobody expects answers itself rather than waiting for a person.
    FVMessageBox::setServiceMode(true);
}

void TestSaveKeptPartsApp::cleanupTestCase() { m_frame.reset(); }

void TestSaveKeptPartsApp::shot(const QString& name)
{
    fvSettle();
    QVERIFY(m_frame->grab().save(m_shots + '/' + name + ".png"));
}

// The edit tool from the "编辑" tab, a double click on the first text the page shows, the end
// of its text, then `typed`.
void TestSaveKeptPartsApp::typeIntoALine(const QString& typed)
{
    const QList<FVDocObjectManager_Ofd::GroupInfo> groups = dp()->manager()->getGroups(1);
    int group = 0;
    // Text the page shows, with a box to double-click.
    while (group < groups.size()
           && !(groups[group].type == 0 && groups[group].visible && !groups[group].rect.isEmpty()))
        ++group;
    QVERIFY2(group < groups.size(), "the first page shows no text");
    fvTypeIntoLine(m_frame.get(), m_window, group, typed);
}

// The bookmark tab of the navigation panel, its add button, a typed name, Enter, a click
// elsewhere.
void TestSaveKeptPartsApp::addBookmark(const QString& name)
{
    QVERIFY(fvClickNaviTab(m_frame.get(), m_window, 2));
    QWidget* tab = fvNaviPanel(m_window)->findChild<QStackedWidget*>()->currentWidget();
    QTreeWidget* marks = nullptr;
    QTRY_VERIFY((marks = tab->findChild<QTreeWidget*>()));
    QPushButton* add = nullptr;
    for (QPushButton* b : tab->findChildren<QPushButton*>())
        if (b->toolTip() == QStringLiteral("添加书签"))
            add = b;
    QVERIFY(add && add->isEnabled());
    QVERIFY(fvXdoClick(add->mapToGlobal(add->rect().center())));
    QTRY_VERIFY(marks->findChild<QLineEdit*>());
    QVERIFY(fvXdo({"key", "ctrl+a", "type", "--delay", "30", name}));
    QVERIFY(fvXdo({"key", "Return"}));
    QVERIFY(fvXdoClick(marks->viewport()->mapToGlobal(QPoint(20, marks->viewport()->height() - 10))));
    QTRY_VERIFY(m_window->getDoc()->getBookMarkManager()->getBookmarkByName(name));
}

void TestSaveKeptPartsApp::oneChangeRewritesOnlyItsPart_data()
{
    QTest::addColumn<QString>("sample"); // empty: the document built in code
    QTest::addColumn<QString>("change"); // "text": a line typed into; "bookmark": one added
    QTest::newRow("built, text") << QString() << "text";
    QTest::newRow("built, bookmark") << QString() << "bookmark";
    QTest::newRow("bookmarks, bookmark") << "ofd/layout__Page5.ofd"
                                         << "bookmark";
    QTest::newRow("annotations and custom tags, text") << "ofd/converter__signout.ofd"
                                                       << "text";
    QTest::newRow("links and stamps, text") << "ofd/converter__ano.ofd"
                                            << "text";
    QTest::newRow("seals, bookmark") << "ofd/converter__h.ofd"
                                     << "bookmark";
    QTest::newRow("attachment, text") << "ofd/reader__AddAttachment.ofd"
                                      << "text";
    QTest::newRow("watermarks, text") << "ofd/layout__AddWatermarkAnnot.ofd"
                                      << "text";
    QTest::newRow("integrity entries, bookmark") << "ofd/crypto__hello-integrity.ofd"
                                                 << "bookmark";
    QTest::newRow("Chinese part names, text") << "ofd/reader__chineseDir.ofd"
                                              << "text";
    QTest::newRow("archive type, bookmark") << "ofd/archive__test-ofda.ofd"
                                            << "bookmark";
}

void TestSaveKeptPartsApp::oneChangeRewritesOnlyItsPart()
{
    QFETCH(QString, sample);
    QFETCH(QString, change);
    const QString tag =
        QString::fromLatin1(QTest::currentDataTag()).toLower().replace(QRegularExpression("[^a-z]+"), "-");
    const QString file = m_tmp.filePath(tag + QStringLiteral(".ofd"));
    if (sample.isEmpty()) {
        QVERIFY(fvWriteBytes(file, editFixture(true)));
    } else {
        FV_REQUIRE_SAMPLES();
        QVERIFY(!fvCopySample(sample, file).isEmpty());
    }
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    const QString stored = file + QStringLiteral(".stored");
    QVERIFY(QFile::copy(file, stored));
    const QMap<QString, QByteArray> before = fvPackageParts(file);
    QVERIFY(!before.isEmpty());

    m_window = nullptr;
    m_frame.reset(new FVFrame(nullptr, false));
    m_window = fvOpenInFrame(m_frame.get(), file, QRect(0, 0, 1400, 950));
    QVERIFY(m_window && m_window->getDoc());
    if (change == QLatin1String("text"))
        typeIntoALine(QStringLiteral(" Draft"));
    else
        addBookmark(QStringLiteral("mark1"));
    if (QTest::currentTestFailed())
        return;
    shot(tag + "-1-changed");
    QVERIFY(m_window->getDoc()->isDocModifyed());
    // A save that breaks a signature asks first; the user agrees here.
    const bool sealed = m_window->getDoc()->getSignatureManager()->signCount() > 0;
    if (sealed) {
        FVMessageBox::setServiceMode(false);
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    }
    m_frame->activateWindow();
    view()->setFocus();
    QVERIFY(fvXdo({"key", "ctrl+s"}));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getDoc()->isDocModifyed(), 15000);
    if (sealed) {
        FVMessageBox::setServiceMode(true);
        QVERIFY2(FVTestSeams::lastMessageBox().text.contains(QStringLiteral("签章将无法通过验证")),
                 qPrintable(FVTestSeams::lastMessageBox().text));
    }
    shot(tag + "-2-saved");
    m_frame.reset();
    m_window = nullptr;
    m_saved << file;

    const QMap<QString, QByteArray> after = fvPackageParts(file);
    QCOMPARE(after.keys(), before.keys());
    const QStringList changed = fvChangedParts(before, after);
    const bool text = change == QLatin1String("text");
    // A typed line rewrites its page, and may take a new ID and a font for the new letters;
    // a bookmark rewrites the document's own part.
    QStringList pages;
    for (const QString& part : changed) {
        const bool content = part.endsWith(QLatin1String("/Content.xml"));
        const bool expected =
            text ? content || part.endsWith(QLatin1String("Document.xml")) || part.endsWith(QLatin1String("Res.xml"))
                 : part.endsWith(QLatin1String("Document.xml"));
        QVERIFY2(expected, qPrintable(changed.join(' ')));
        if (content)
            pages << part;
    }
    QCOMPARE(pages.size(), text ? 1 : 0);
    QVERIFY2(text || changed.size() == 1, qPrintable(changed.join(' ')));
    QStringList rewritten;
    int objects = 0;
    for (const QString& part : changed) {
        const Rewritable r = rewritableIn(part);
        const QList<QPair<QString, QString>> kept = fvStoredElements(after.value(part), r.from, r.to);
        for (const auto& e : fvStoredElements(before.value(part), r.from, r.to)) {
            if (kept.contains(e))
                continue;
            rewritten << e.second;
            QVERIFY2(r.names.contains(e.first), qPrintable(part + ": " + e.second));
            objects += e.first == QLatin1String("TextObject");
        }
    }
    QVERIFY2(objects == (text ? 1 : 0), qPrintable(rewritten.join('\n')));

    // A fresh reader finds the change; the edited line shows at the size it had.
    auto doc = fixdoc::Document::open(file);
    QVERIFY(doc);
    if (text) {
        auto original = fixdoc::Document::open(stored);
        QVERIFY(original);
        const fixdoc::PageObject* edited = nullptr;
        const QList<fixdoc::PageObject> now = doc->pageObjects(1);
        for (const fixdoc::PageObject& o : now)
            if (o.visible && o.text().contains(QStringLiteral("Draft")))
                edited = &o;
        QVERIFY2(edited, "the typed text is not on the page");
        bool found = false;
        for (const fixdoc::PageObject& o : original->pageObjects(1))
            if (o.id == edited->id) {
                found = true;
                QVERIFY2(qAbs(shownSizeMm(*edited) - shownSizeMm(o)) < 0.01 * shownSizeMm(o),
                         qPrintable(QStringLiteral("%1 mm, was %2 mm").arg(shownSizeMm(*edited)).arg(shownSizeMm(o))));
            }
        QVERIFY(found);
    } else {
        QVERIFY(QString::fromUtf8(after.value(changed.first())).contains(QStringLiteral("mark1")));
    }
}

// The program started on each saved file shows its window and first page.
void TestSaveKeptPartsApp::secondRunShowsEachFile()
{
#ifndef FVSUITE_EXE
    QSKIP("the desktop program is not built");
#else
    if (m_saved.isEmpty())
        QSKIP("no file was saved");
    for (const QString& file : qAsConst(m_saved)) {
        const QString name = QFileInfo(file).completeBaseName();
        QVERIFY2(fvShootProgramOn(FVSUITE_EXE, FV_PLUGIN_DIR, file, m_tmp.filePath("second-run"),
                                  m_shots + '/' + name + "-3-second-run.png"),
                 qPrintable(name + ": the program's window did not show"));
    }
#endif
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestSaveKeptPartsApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savekeptpartsapp.moc"
