// The pen panel's record (width, transparency, colour, author) and the link annotation dialog's
// choices, including the window's reading of the chosen attachment.
#include "FVAnnotPanel.h"
#include "FVDocAnnotManager.h"
#include "FVDocAttachedManager.h"
#include "FVDocument.h"
#include "FVLinkAnnotDialog.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdTestFixture.h"
#include "fixdoc/fixdocument.h"
#include "ofdbuilder.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QWidgetAction>
#include <QtTest>

namespace {

// Counts how often the panel asks for the user name.
class CountingMainWindow : public FVMainWindow
{
public:
    // Answers "getUserName" itself with a number that grows by one per call ("user1", then
    // "user2"), so a test sees both how often the name was fetched and which answer reached the
    // record. Other names go on to the real window.
    QVariant dynamicCall(const QString& name, QList<QVariant> args) override
    {
        if (name == QLatin1String("getUserName"))
            return QStringLiteral("user%1").arg(++userNameCalls);
        return FVMainWindow::dynamicCall(name, args);
    }
    int userNameCalls = 0;
};

} // namespace

// init() gives each test a fresh window and pen panel. The panel tests work on m_panel alone; the
// link tests first call openWindow(), which adds the plugin and a document to the same window. The
// seams stand in for the user wherever a colour dialog, message box or modal dialog would wait for
// an answer.
class TestOfdAnnotPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newRecord();
    void annotType_data();
    void annotType();
    void transparency_data();
    void transparency();
    void colours_data();
    void colours();
    void widthShownFromRecord_data();
    void widthShownFromRecord();
    void authorAskedEachTime();

    void linkOpensOnPageJump();
    void linkOkRefusesEmptyOrOutside_data();
    void linkOkRefusesEmptyOrOutside();
    void linkMediaByKind_data();
    void linkMediaByKind();
    void linkAttachmentListedAndMapped();

private:
    // A window on a 3-page document with an audio and a video both named "a", and a.mp3 / b.mp4.
    OfdChildFrame* openWindow();

    QTemporaryDir m_tmp;
    CountingMainWindow* m_mw = nullptr;
    // Assigned in this class by openWindow() only; the panel tests reach cleanup() without having
    // opened a document.
    FVOFDRead* m_plugin = nullptr;
    // Not owned here: it belongs to m_mw, or in colours() to the menu's action, so it is never
    // deleted through this pointer.
    FVAnnotPanel* m_panel = nullptr;
    int m_fileNo = 0;
};

void TestOfdAnnotPanel::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // newRecord() reads pixels of a themed icon, so the theme has to be a known one.
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
}

void TestOfdAnnotPanel::init()
{
    ofdtest::prepareWindowTest(ofdtest::WindowSetup().serviceMode(false).productRibbon());
    m_mw = new CountingMainWindow;
    m_mw->resize(1000, 700);
    m_panel = new FVAnnotPanel(m_mw);
}

void TestOfdAnnotPanel::cleanup()
{
    ofdtest::stopWindow(m_plugin, m_mw);
    // Only cleared, not deleted: by now the panel has gone with its owner.
    m_panel = nullptr;
    // Tests leave seam state behind, such as the Ok answer that linkOkRefusesEmptyOrOutside()
    // queues for accepted rows too, or the hook of linkAttachmentListedAndMapped(). It must not
    // reach the next test.
    FVTestSeams::reset();
}

// Compares the untouched record with what the controls show, since both have to start from the
// same values: width 2 is item "2", opacity 100 is "0%".
void TestOfdAnnotPanel::newRecord()
{
    QCOMPARE(m_panel->parentWidget(), m_mw);
    const stAnnotation* r = m_panel->getAnnotSetting();
    QCOMPARE(r->type, 0);
    QCOMPARE(r->lineWidth, 2);
    QCOMPARE(r->opacity, 100); // no transparency is a fully opaque pen
    QCOMPARE(r->penColor, QColor(255, 0, 0, 255));
    // Only the prefix is fixed; the number depends on how often the panel has already asked.
    QVERIFY(r->author.startsWith(QStringLiteral("user")));
    QCOMPARE(m_panel->widthBox()->currentText(), QStringLiteral("2"));
    QCOMPARE(m_panel->widthSlider()->value(), 2);
    QCOMPARE(m_panel->transBox()->currentText(), QStringLiteral("0%"));
    // 0% to 100% in steps of ten make 11 items; the widths below run from 1 to 11.
    QCOMPARE(m_panel->transBox()->count(), 11);
    QCOMPARE(m_panel->widthBox()->count(), 11);
    // The palette button shows the theme's colour wheel (red to the right of its centre).
    const QImage icon = m_panel->paletteButton()->icon().pixmap(m_panel->paletteButton()->iconSize()).toImage();
    QVERIFY(!icon.isNull());
    // Halfway between the centre and the right edge: a 40 by 40 icon would be sampled at (30, 20).
    // The colour there is not yet pure, hence the slack for green and blue in the check.
    const QColor red = icon.pixelColor(icon.width() * 3 / 4, icon.height() / 2);
    QVERIFY2(red.alpha() == 255 && red.red() == 255 && red.green() < 160 && red.blue() < 160, qPrintable(red.name()));
}

void TestOfdAnnotPanel::annotType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("stored");
    // The accepted types run from 0 to 33. The rows take both ends and the first value beyond
    // each; the ignored ones expect the 7 that annotType() stores first.
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("33") << 33 << 33;
    QTest::newRow("34 ignored") << 34 << 7;
    QTest::newRow("-1 ignored") << -1 << 7;
}

void TestOfdAnnotPanel::annotType()
{
    QFETCH(int, type);
    QFETCH(int, stored);
    // A known value other than the default 0, so that an ignored call shows as an unchanged 7.
    m_panel->setAnnotType(enAnnotType(7));
    m_panel->setAnnotType(enAnnotType(type));
    QCOMPARE(m_panel->getAnnotSetting()->type, stored);
}

// Opacity is 100 minus the transparency, and alpha is 255 times the opacity with the fraction
// dropped: 30% gives 70 and 178.5, stored as 178; 37% gives 63 and 160.65, stored as 160. The list
// shows the ten below the slider, so 37 selects item 3 while the slider itself stays at 37.
void TestOfdAnnotPanel::transparency_data()
{
    QTest::addColumn<bool>("bySlider");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("opacity");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("slider");
    QTest::newRow("item 30%") << false << 3 << 70 << 178 << 3 << 30;
    QTest::newRow("slider 37") << true << 37 << 63 << 160 << 3 << 37;
    QTest::newRow("slider 100") << true << 100 << 0 << 0 << 10 << 100;
    QTest::newRow("item 0%") << false << 0 << 100 << 255 << 0 << 0;
}

void TestOfdAnnotPanel::transparency()
{
    QFETCH(bool, bySlider);
    QFETCH(int, value);
    QFETCH(int, opacity);
    QFETCH(int, alpha);
    QFETCH(int, item);
    QFETCH(int, slider);
    m_panel->transBox()->setCurrentIndex(5); // start elsewhere so that every change is a change
    if (bySlider)
        m_panel->transSlider()->setValue(value);
    else
        m_panel->transBox()->setCurrentIndex(value);
    const stAnnotation* r = m_panel->getAnnotSetting();
    QCOMPARE(r->opacity, opacity);
    QCOMPARE(r->penColor.alpha(), alpha);
    QCOMPARE(m_panel->transBox()->currentIndex(), item);
    QCOMPARE(m_panel->transSlider()->value(), slider);
}

void TestOfdAnnotPanel::colours_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QColor>("dialogAnswer"); // invalid: cancelled; unused without the dialog
    QTest::addColumn<QColor>("expected");
    // A default-constructed QColor is invalid, which is how a cancelled colour dialog answers.
    const QColor none;
    // Alpha 178 comes from the 30% transparency that colours() sets before choosing. A choice
    // replaces red, green and blue only; a cancelled dialog or an unknown number leaves the
    // initial red.
    QTest::newRow("red") << 1 << none << QColor(255, 0, 0, 178);
    QTest::newRow("black") << 2 << none << QColor(0, 0, 0, 178);
    QTest::newRow("blue keeps the alpha") << 3 << none << QColor(0, 0, 255, 178);
    QTest::newRow("green") << 4 << none << QColor(0, 255, 0, 178);
    QTest::newRow("dialog") << 6 << QColor(10, 20, 30) << QColor(10, 20, 30, 178);
    QTest::newRow("dialog cancelled") << 6 << none << QColor(255, 0, 0, 178);
    QTest::newRow("unknown number") << 5 << none << QColor(255, 0, 0, 178);
}

// The panel sits in a menu as the window shows it; any choice closes that menu, never the main window.
void TestOfdAnnotPanel::colours()
{
    QFETCH(int, number);
    QFETCH(QColor, dialogAnswer);
    QFETCH(QColor, expected);
    m_mw->show();
    QMenu menu(m_mw);
    auto* action = new QWidgetAction(&menu);
    // The action takes ownership of the panel, so the panel is destroyed with this local menu when
    // the test returns, before cleanup() runs.
    action->setDefaultWidget(m_panel);
    menu.addAction(action);
    m_panel->UpdateAnnotPanel(1);
    menu.popup(QPoint(10, 10));
    QTRY_VERIFY(menu.isVisible());
    QCOMPARE(m_panel->parentWidget(), &menu);
    // Item 3 is 30%. It is set before the colour so that a choice that reset the alpha to 255
    // would be noticed.
    m_panel->transBox()->setCurrentIndex(3);
    // Number 6 is the one that opens the dialog. An answer queued for another number would stay
    // pending and fail the last check.
    if (number == 6)
        FVTestSeams::queueColorAnswer(dialogAnswer);
    m_panel->on_selected_textcolor(number);
    QCOMPARE(m_panel->getAnnotSetting()->penColor, expected);
    QVERIFY(!menu.isVisible());
    QVERIFY(m_mw->isVisible());
    // For number 6 this proves that the dialog was really asked.
    QCOMPARE(FVTestSeams::pendingColorAnswers(), 0);
}

// The width list starts at 1, so the item is the width minus one: 5 is item 4 and 11 is item 10.
// Widths 12 and 0 have no item and clear the selection (-1).
void TestOfdAnnotPanel::widthShownFromRecord_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("item");
    QTest::newRow("5") << 5 << 4;
    QTest::newRow("11") << 11 << 10;
    QTest::newRow("12 outside") << 12 << -1;
    QTest::newRow("0 outside") << 0 << -1;
}

void TestOfdAnnotPanel::widthShownFromRecord()
{
    QFETCH(int, width);
    QFETCH(int, item);
    // Written straight into the panel's own record, past the controls, so they show it only after
    // UpdateAnnotPanel().
    m_panel->getAnnotSetting()->lineWidth = width;
    m_panel->UpdateAnnotPanel(2); // no such set: nothing changes
    // Still item 1, the initial width 2.
    QCOMPARE(m_panel->widthBox()->currentIndex(), 1);
    m_panel->UpdateAnnotPanel(0);
    QCOMPARE(m_panel->widthBox()->currentIndex(), item);
    // Showing a width must not write it back: 12 selects no item, yet the record has to keep 12.
    QCOMPARE(m_panel->getAnnotSetting()->lineWidth, width);
    // isVisible() would be false here because the window is never shown; isHidden() tells only
    // whether the box itself was hidden.
    QVERIFY(!m_panel->widthBox()->isHidden());
    // Moving the slider writes the width back.
    m_panel->widthSlider()->setValue(7);
    QCOMPARE(m_panel->getAnnotSetting()->lineWidth, 7);
    QCOMPARE(m_panel->widthBox()->currentIndex(), 6);
}

void TestOfdAnnotPanel::authorAskedEachTime()
{
    // The panel may already have asked while it was built, so calls are counted from here. With n
    // calls before, the two reads below must give n+1 and n+2; a cached name would fail both
    // checks.
    const int before = m_mw->userNameCalls;
    m_panel->getAnnotSetting();
    const QString second = m_panel->getAnnotSetting()->author;
    QCOMPARE(m_mw->userNameCalls, before + 2);
    QCOMPARE(second, QStringLiteral("user%1").arg(before + 2));
}

// ---------------------------------------------------------------- link dialog

OfdChildFrame* TestOfdAnnotPanel::openWindow()
{
    OfdBuilder b;
    // Three pages are what the "1-3" in the dialog's hint and refusal message refers to.
    for (int i = 0; i < 3; ++i)
        b.addPage(QString(), QSizeF(100, 80));
    // The name "a" belongs to audio 8 and to video 10, so a lookup by name that ignored the kind
    // would return the wrong ID.
    b.addResourceXml(QStringLiteral(
        "<ofd:MultiMedias>"
        "<ofd:MultiMedia ID=\"7\" Type=\"Audio\" Format=\"MP3\"><ofd:MediaFile>a.mp3</ofd:MediaFile></ofd:MultiMedia>"
        "<ofd:MultiMedia ID=\"8\" Type=\"Audio\" Format=\"MP3\"><ofd:MediaFile>a</ofd:MediaFile></ofd:MultiMedia>"
        "<ofd:MultiMedia ID=\"9\" Type=\"Video\" Format=\"MP4\"><ofd:MediaFile>b.mp4</ofd:MediaFile></ofd:MultiMedia>"
        "<ofd:MultiMedia ID=\"10\" Type=\"Video\" Format=\"MP4\"><ofd:MediaFile>a</ofd:MediaFile></ofd:MultiMedia>"
        "</ofd:MultiMedias>"));
    const QString path = ofdtest::writeNumberedFile(m_tmp.path(), &m_fileNo, b.build());
    // Callers check the returned window with QVERIFY, so a null ends their test here.
    if (path.isEmpty())
        return nullptr;
    m_plugin = ofdtest::showWithPlugin(m_mw, QSize());
    OfdChildFrame* w = ofdtest::openOfdWindow(m_plugin, m_mw, path);
    if (w && w->getDoc())
        for (const char* p : {"PermsEdit", "PermsAnnot"})
            w->getDoc()->setDocProperty(QLatin1String(p), true);
    return w;
}

void TestOfdAnnotPanel::linkOpensOnPageJump()
{
    // The page range in the hint comes from the open document, so the window is opened before the
    // dialog is built.
    QVERIFY(openWindow());
    FVLinkAnnotDialog dlg(m_mw);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("链接"));
    QCOMPARE(dlg.typeBox()->currentIndex(), 0);
    // By index: 0 page jump, 1 URI, 2 audio, 3 video, 4 attachment. The other link tests rely on
    // this order.
    QCOMPARE(dlg.typeBox()->count(), 5);
    QCOMPARE(dlg.hintLabel()->text(), QStringLiteral("（请输入1-3范围内文档页码）"));
    QVERIFY(dlg.linkEdit()->text().isEmpty());
    QVERIFY(dlg.linkEdit()->validator());
    QCOMPARE(dlg.fileBox()->count(), 0);
    QVERIFY(!dlg.fileBox()->isEnabled());
    // A URI takes any text; back on page jumps the page validator returns.
    dlg.typeBox()->setCurrentIndex(1);
    QVERIFY(!dlg.linkEdit()->validator());
    QCOMPARE(dlg.hintLabel()->text(), QStringLiteral("（请输入网址）"));
    dlg.typeBox()->setCurrentIndex(0);
    QVERIFY(dlg.linkEdit()->validator());

    // Without a fixed-layout window the dialog has no controls and answers false.
    FVMainWindow bare;
    FVLinkAnnotDialog empty(&bare);
    // Marker values that the dialog would not produce itself; finding them again shows that a
    // refused call leaves the outputs alone.
    int type = -5;
    QString link = QStringLiteral("keep"), file = QStringLiteral("keep");
    QVERIFY(!empty.getLinkAnnot(type, link, file));
    QCOMPARE(type, -5);
    QCOMPARE(link, QStringLiteral("keep"));
}

// Pages 0 and 4 lie just outside the range 1 to 3. The media row has no text and still passes,
// because the text is required for page jumps and URIs, not for media.
void TestOfdAnnotPanel::linkOkRefusesEmptyOrOutside_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: accepted
    const QString empty = QStringLiteral("URI或者跳转页码不能为空！");
    QTest::newRow("empty page") << 0 << "" << empty;
    QTest::newRow("empty URI") << 1 << "" << empty;
    QTest::newRow("page 0") << 0 << "0" << "请输入1-3范围内文档页码！";
    QTest::newRow("page 4 of 3") << 0 << "4" << "请输入1-3范围内文档页码！";
    QTest::newRow("page 2") << 0 << "2" << "";
    QTest::newRow("URI") << 1 << "https://example.org/" << "";
    QTest::newRow("media accepted") << 3 << "" << "";
}

void TestOfdAnnotPanel::linkOkRefusesEmptyOrOutside()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QVERIFY(openWindow());
    FVLinkAnnotDialog dlg(m_mw);
    dlg.typeBox()->setCurrentIndex(type);
    // setText() does not consult the validator, so "0" and "4" get into the field and the check
    // behind the OK button is what refuses them.
    dlg.linkEdit()->setText(text);
    dlg.show();
    // Queued before the click because the message box is answered while click() is still running.
    // Accepted rows leave it unused.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    dlg.okButton()->click();
    if (message.isEmpty()) {
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
    } else {
        QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
        QCOMPARE(FVTestSeams::lastMessageBox().text, message);
        QVERIFY(dlg.isVisible()); // stays open for a correction
    }
    int gotType = -1;
    QString link, file;
    // The chosen type and the text come back as entered even after a refusal, so the return value
    // is not checked here.
    dlg.getLinkAnnot(gotType, link, file);
    QCOMPARE(gotType, type);
    QCOMPARE(link, text);
}

// The lists follow the order of the resources in openWindow(), and the expected file is the
// resource's ID, not its name: "a" gives 8 among the audios and 10 among the videos.
void TestOfdAnnotPanel::linkMediaByKind_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("choose");
    QTest::addColumn<QString>("file");
    QTest::newRow("audio") << 2 << QStringList{"a.mp3", "a"} << "a.mp3" << "7";
    QTest::newRow("audio named like a video") << 2 << QStringList{"a.mp3", "a"} << "a" << "8";
    QTest::newRow("video named like an audio") << 3 << QStringList{"b.mp4", "a"} << "a" << "10";
    QTest::newRow("video") << 3 << QStringList{"b.mp4", "a"} << "b.mp4" << "9";
}

void TestOfdAnnotPanel::linkMediaByKind()
{
    QFETCH(int, type);
    QFETCH(QStringList, listed);
    QFETCH(QString, choose);
    QFETCH(QString, file);
    QVERIFY(openWindow());
    FVLinkAnnotDialog dlg(m_mw);
    dlg.typeBox()->setCurrentIndex(type);
    QStringList items;
    for (int i = 0; i < dlg.fileBox()->count(); ++i)
        items << dlg.fileBox()->itemText(i);
    QCOMPARE(items, listed);
    // Media links take their target from the file list, so the text field is off and the link
    // comes back empty.
    QVERIFY(!dlg.linkEdit()->isEnabled());
    dlg.fileBox()->setCurrentText(choose);
    int gotType = -1;
    QString link, gotFile;
    QVERIFY(dlg.getLinkAnnot(gotType, link, gotFile));
    QCOMPARE(gotType, type);
    QVERIFY(link.isEmpty());
    QCOMPARE(gotFile, file);
}

// The dialog answers the position among the named attachments; the link made by the window names
// the manager's attachment.
void TestOfdAnnotPanel::linkAttachmentListedAndMapped()
{
    OfdChildFrame* w = openWindow();
    QVERIFY(w);
    {
        // With no attachments the list holds only a placeholder text, and that must not be
        // returned as a choice.
        FVLinkAnnotDialog none(m_mw);
        none.typeBox()->setCurrentIndex(4);
        QCOMPARE(none.fileBox()->currentText(), QStringLiteral("文档内没有附件"));
        int t = 0;
        QString l, f;
        QVERIFY(!none.getLinkAnnot(t, l, f));
    }
    fixdoc::Document* eng = w->getDoc()->engine();
    QVERIFY(eng->addAttachment(QStringLiteral("x"), "1"));
    // The unnamed attachment in the middle makes the two countings differ: the dialog lists x and
    // z, so z is at 1 there but at 2 in the document.
    QVERIFY(eng->addAttachment(QString(), "2"));
    QVERIFY(eng->addAttachment(QStringLiteral("z"), "3"));
    {
        FVLinkAnnotDialog dlg(m_mw);
        dlg.typeBox()->setCurrentIndex(4);
        QCOMPARE(dlg.fileBox()->count(), 2);
        QCOMPARE(dlg.fileBox()->itemText(1), QStringLiteral("z"));
        dlg.fileBox()->setCurrentIndex(1);
        int t = 0;
        QString l, f;
        QVERIFY(dlg.getLinkAnnot(t, l, f));
        QCOMPARE(f, QStringLiteral("1"));
    }
    // Result 1 is QDialog::Accepted. Result and hook are set up first because onAddLinkAnnot()
    // runs its own dialog before it returns, and the hook makes the choice in it.
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::setDialogHook([](FVDialog* d) {
        // The hook receives whichever dialog comes up, so others are passed over.
        if (auto* link = qobject_cast<FVLinkAnnotDialog*>(d)) {
            link->typeBox()->setCurrentIndex(4);
            link->fileBox()->setCurrentIndex(1);
        }
    });
    w->onAddLinkAnnot({QPoint(10, 10), QPoint(40, 30)}, 1);
    const QList<fixdoc::Annotation> annots = eng->annotations(1);
    QCOMPARE(annots.size(), 1);
    // Stays empty if the annotation has no such parameter, which fails the comparison below.
    QString resource;
    for (const auto& p : annots.first().parameters)
        if (p.first == QLatin1String("FV.LinkResource"))
            resource = p.second;
    // The same choice gave "1" from the dialog above; the window has turned it into z's place with
    // the unnamed attachment counted.
    QCOMPARE(resource, QStringLiteral("2"));
}

// Supplies main() with an application object for the widgets. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestOfdAnnotPanel)
#include "tst_ofdannotpanel.moc"
