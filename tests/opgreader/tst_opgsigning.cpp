// Seals on a package: the view's mouse tools, placing a seal with the ribbon's seal command,
// the seal's menu with its verification, and full-screen reading.

#include "FVSignVerifyResultDlg.h"
#include "FVSignatureDlg.h"
#include "Log.h"
#include "OESPluginManager.h"
#include "OESRecords.h"
#include "OESSealStore.h"
#include "OPGScene.h"
#include "OPGScenePrivate.h"
#include "OPGSignManager.h"
#include "OPGTreeModels.h"
#include "OpgFrameFixture.h"
#include "OpgReaderTestUtil.h"
#include "OpgSignTestUtil.h"
#include "modaldriver.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QLabel>
#include <QScreen>
#include <QTextCodec>
#include <QTreeView>

using namespace OpgFrameTest;

namespace {

QStringList boxTexts()
{
    QStringList texts;
    for (const auto& b : FVTestSeams::messageBoxes())
        texts << b.title + QLatin1Char('/') + b.text;
    return texts;
}

// The viewport position of a point given in millimetres on `page`.
QPoint viewportPosOfMm(OPGChildFrame* w, int page, const QPointF& mm)
{
    OPGScene* s = w->getScene();
    const QPointF units(w->getDoc()->mmConvertToPx(float(mm.x())), w->getDoc()->mmConvertToPx(float(mm.y())));
    const QPointF view = s->physicalPagePosToviewPagePos(page, units);
    return s->getPageArea(page).topLeft() + view.toPoint()
           - QPoint(s->horizontalScrollBar()->value(), s->verticalScrollBar()->value());
}

// The viewport position of `mm` on a page `pageMm` large, from the page's place on screen
// alone: no unit rule of the program takes part.
QPoint viewportPosByShare(OPGScene* s, int page, const QSizeF& pageMm, const QPointF& mm)
{
    const QRect area = s->getPageArea(page);
    const QPointF at(area.left() + mm.x() / pageMm.width() * area.width(),
                     area.top() + mm.y() / pageMm.height() * area.height());
    return at.toPoint() - QPoint(s->horizontalScrollBar()->value(), s->verticalScrollBar()->value());
}

// The Boundary of the first seal appearance written in the package at `path`, in millimetres.
QRectF storedBoundary(const QString& path)
{
    for (const auto& e : OpgTest::readZip(OpgTest::readFile(path))) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Boundary=\"([^\"]+)\"")).match(QString::fromUtf8(e.second));
        if (e.first.startsWith(QLatin1String("Sign")) && m.hasMatch()) {
            const QStringList v = m.captured(1).split(QLatin1Char(' '));
            if (v.size() == 4)
                return QRectF(v.at(0).toDouble(), v.at(1).toDouble(), v.at(2).toDouble(), v.at(3).toDouble());
        }
    }
    return QRectF();
}

// Picks the demo seal in the seal chooser and confirms it, once the chooser is up.
void chooseDemoSeal()
{
    fvWhenShown<FVSignatureDlg>([](FVSignatureDlg* picker) {
        auto* seals = picker->findChild<QListWidget*>(QStringLiteral("sealList"));
        QVERIFY(seals && seals->count() > 0);
        QTest::mouseClick(seals->viewport(), Qt::LeftButton, Qt::NoModifier,
                          seals->visualItemRect(seals->item(0)).center());
        QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("dlgOK")), Qt::LeftButton);
    });
}

// The seal command with the demo seal chosen: true once the view waits for the click.
bool startPlacement(OPGChildFrame* w)
{
    chooseDemoSeal();
    return clickControl(w, QStringLiteral("stamp_button_sign")) && w->getScene()->tool() == OPGScene::ToolSealPlace;
}

}

class TestOpgSigning : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cursors_data();
    void cursors();
    void placeSealByClick();
    void previewSizeGivesSealSize();
    void sealStoredAtItsMillimetres_data();
    void sealStoredAtItsMillimetres();
    void placedSealFoundInTheList_data();
    void placedSealFoundInTheList();
    void placementEndsTheSealSession_data();
    void placementEndsTheSealSession();
    void pressOffPageOnlyEndsPlacement_data();
    void pressOffPageOnlyEndsPlacement();
    void signingRefused_data();
    void signingRefused();
    void sealOnSeparatorPageRefused();
    void freshSealValidAfterNestedSettingSaved();
    void hoverMenuVerifies_data();
    void hoverMenuVerifies();
    void uninstalledProviderVerifiesWithDefault();
    void fullScreen();

private:
    OPGChildFrame* open(const QByteArray& package, QString* path = nullptr);
    // A saved package with one signature of the demo seal on page 1 at (20, 30) mm, 40 mm wide.
    QByteArray signedPackage(bool tampered);

    QTemporaryDir m_dir;
    std::unique_ptr<FVFrame> m_frame;
    QByteArray m_seal;
};

void TestOpgSigning::initTestCase()
{
    m_seal = OpgSignTest::sealId();
    QVERIFY(!m_seal.isEmpty());
}

void TestOpgSigning::init()
{
    FVTestSeams::reset();
    OES::OESPluginManager::instance()->restoreComponents();
}

void TestOpgSigning::cleanup()
{
    m_frame.reset();
    OES::OESPluginManager::instance()->restoreComponents();
}

OPGChildFrame* TestOpgSigning::open(const QByteArray& package, QString* pathOut)
{
    static int n = 0;
    const QString path = m_dir.filePath(QStringLiteral("s%1.opg").arg(++n));
    if (pathOut)
        *pathOut = path;
    if (!OpgTest::writeFile(path, package))
        return nullptr;
    m_frame.reset(new FVFrame(nullptr, false));
    m_frame->resize(1200, 900);
    m_frame->show();
    m_frame->activateWindow();
    if (!QTest::qWaitForWindowActive(m_frame.get()) || !m_frame->openFileByPath(path))
        return nullptr;
    return activeWindow(*m_frame);
}

QByteArray TestOpgSigning::signedPackage(bool tampered)
{
    const QString path = m_dir.filePath(QStringLiteral("signed-%1.opg").arg(tampered));
    OpgTest::writeFile(path, OpgViewTest::packageOfSizes({QSize(600, 800), QSize(600, 800)}));
    if (!OpgSignTest::signFirstPage(path, m_seal).isEmpty())
        return QByteArray();
    const QByteArray package = OpgTest::readFile(path);
    return tampered ? OpgTest::retitled(package) : package;
}

void TestOpgSigning::cursors_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("shape");
    QTest::newRow("move") << 0 << int(Qt::OpenHandCursor);
    QTest::newRow("hover") << 1 << int(Qt::BitmapCursor);
    QTest::newRow("select keeps the cursor") << 3 << int(Qt::IBeamCursor);
    QTest::newRow("placement keeps the cursor") << 4 << int(Qt::IBeamCursor);
}

void TestOpgSigning::cursors()
{
    QFETCH(int, tool);
    QFETCH(int, shape);
    OPGChildFrame* w = open(OpgViewTest::packageOfSizes({QSize(600, 800)}));
    QVERIFY(w);
    OPGScene* s = w->getScene();
    s->setCursor(Qt::IBeamCursor);
    s->setTool(tool);
    QCOMPARE(s->tool(), tool);
    QCOMPARE(int(s->cursor().shape()), shape);
    if (tool == 0) {
        // A drag shows the closed hand until the next move.
        const QPoint from(300, 300);
        QTest::mousePress(s->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QCOMPARE(s->cursor().shape(), Qt::ClosedHandCursor);
        QTest::mouseRelease(s->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QCOMPARE(s->cursor().shape(), Qt::ClosedHandCursor);
    }
}

void TestOpgSigning::placeSealByClick()
{
    QString path;
    OPGChildFrame* w = open(OpgViewTest::packageOfSizes({QSize(600, 800), QSize(600, 800)}), &path);
    QVERIFY(w);
    OPGScene* s = w->getScene();
    s->setScale(2.0f);
    chooseDemoSeal();
    QVERIFY(clickControl(w, QStringLiteral("stamp_button_sign")));
    QCOMPARE(s->tool(), 4);
    QVERIFY(isChecked(w, QStringLiteral("stamp_button_sign")));
    QVERIFY(!isChecked(w, QStringLiteral("ribbon_button_yidong")));
    const QPointF clickMm(60, 70);
    const QPoint at = viewportPosOfMm(w, 1, clickMm);
    QVERIFY(s->viewport()->rect().contains(at));
    QTest::mouseClick(s->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(s->tool(), 0);
    QVERIFY(isChecked(w, QStringLiteral("ribbon_button_yidong")));
    QCOMPARE(boxTexts(), QStringList());
    // Signed and saved: the seal is centred on the click.
    QVERIFY(!w->getDoc()->isDocModifyed());
    OPGDocument saved;
    QVERIFY(saved.open(path));
    QCOMPARE(saved.signManager()->signCount(), 1);
    const QRect b = saved.signManager()->getSignInfo(0)->boundaries.value(0);
    QVERIFY2(qAbs(b.center().x() - clickMm.x()) <= 1 && qAbs(b.center().y() - clickMm.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height())));
    // The signature list shows it, and the page is drawn with the mark.
    QCOMPARE(w->getPanel()->view(1)->model()->rowCount(), 1);
    const QImage shot = s->viewport()->grab().toImage();
    const QRgb p = shot.pixel(at);
    QVERIFY(qRed(p) != qGreen(p) || qGreen(p) != qBlue(p) || p != qRgb(255, 255, 255));
}

// The seal's size comes from its preview: 151 x 151 pixels at scale 2 are 76 x 76 page units
// (75.5 rounded up), centred on the click, handed to the core in millimetres.
void TestOpgSigning::previewSizeGivesSealSize()
{
    QString path;
    OPGChildFrame* w = open(OpgViewTest::packageOfSizes({QSize(600, 800)}), &path);
    QVERIFY(w);
    OPGScene* s = w->getScene();
    s->setScale(2.0f);
    QVERIFY(startPlacement(w));
    // The preview's pixel size depends on the screen's resolution; this one is the Part's case.
    s->d_func()->sealPixmap = QPixmap(151, 151);
    const QPoint at = viewportPosOfMm(w, 1, QPointF(60, 70));
    QTest::mouseClick(s->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(boxTexts(), QStringList());
    QCOMPARE(s->tool(), 0);

    // The stored boundary, in millimetres as written.
    QString boundary;
    for (const auto& e : OpgTest::readZip(OpgTest::readFile(path))) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Boundary=\"([^\"]+)\"")).match(QString::fromUtf8(e.second));
        if (e.first.startsWith(QLatin1String("Sign")) && m.hasMatch())
            boundary = m.captured(1);
    }
    const QStringList parts = boundary.split(QLatin1Char(' '));
    QCOMPARE(parts.size(), 4);
    OPGDocument* doc = w->getDoc();
    const QRect page = s->getPageArea(1);
    const QPointF click = s->viewPagePosTophysicalPagePos(
        1, QPointF(at + QPoint(s->horizontalScrollBar()->value(), s->verticalScrollBar()->value()) - page.topLeft()));
    const double x = parts.at(0).toDouble(), y = parts.at(1).toDouble();
    const double width = parts.at(2).toDouble(), height = parts.at(3).toDouble();
    QVERIFY2(qAbs(doc->mmConvertToPx(float(width)) - 76) < 0.01 && qAbs(doc->mmConvertToPx(float(height)) - 76) < 0.01,
             qPrintable(boundary));
    QVERIFY2(qAbs(doc->mmConvertToPx(float(x)) - (click.x() - 38)) < 0.01
                 && qAbs(doc->mmConvertToPx(float(y)) - (click.y() - 38)) < 0.01,
             qPrintable(boundary));
}

void TestOpgSigning::sealStoredAtItsMillimetres_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<QPointF>("clickMm");
    QTest::newRow("100 %, middle") << 1.0f << QPointF(80, 100);
    QTest::newRow("150 %, low on the page") << 1.5f << QPointF(60, 180);
}

// A seal placed with the mouse is written where and as large as it showed, in millimetres, and
// answers the pointer at its centre and near each corner. The page is 600 x 800 engine units
// (1/96 inch): 158.75 x 211.67 mm.
void TestOpgSigning::sealStoredAtItsMillimetres()
{
    QFETCH(float, scale);
    QFETCH(QPointF, clickMm);
    const QSizeF pageMm(600 * 25.4 / 96, 800 * 25.4 / 96);
    QString path;
    OPGChildFrame* w = open(OpgViewTest::packageOfSizes({QSize(600, 800)}), &path);
    QVERIFY(w);
    OPGScene* s = w->getScene();
    s->setScale(scale);
    QVERIFY(startPlacement(w));
    // The preview's size on screen, in millimetres of the page.
    const QSizeF sealMm(s->d_func()->sealPixmap.width() / double(s->getPageArea(1).width()) * pageMm.width(),
                        s->d_func()->sealPixmap.height() / double(s->getPageArea(1).height()) * pageMm.height());
    QVERIFY(sealMm.width() > 5 && sealMm.height() > 5);
    s->gotoPage(1, QPoint(0, int(clickMm.y() * 96 / 25.4) - 200));
    QApplication::processEvents();
    const QPoint at = viewportPosByShare(s, 1, pageMm, clickMm);
    QVERIFY(s->viewport()->rect().contains(at));
    QTest::mouseClick(s->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(boxTexts(), QStringList());
    QTRY_COMPARE(s->tool(), 0);

    const QRectF b = storedBoundary(path);
    const QString text = QStringLiteral("%1 %2 %3 %4").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height());
    QVERIFY2(qAbs(b.center().x() - clickMm.x()) < 0.5 && qAbs(b.center().y() - clickMm.y()) < 0.5, qPrintable(text));
    QVERIFY2(qAbs(b.width() - sealMm.width()) < 0.5 && qAbs(b.height() - sealMm.height()) < 0.5, qPrintable(text));

    // The pointer over its centre and just inside its corners finds it; just outside, not.
    const double in = 2;
    const QList<QPointF> inside{b.center(), b.topLeft() + QPointF(in, in), b.topRight() + QPointF(-in, in),
                                b.bottomLeft() + QPointF(in, -in), b.bottomRight() + QPointF(-in, -in)};
    for (const QPointF& mm : inside) {
        s->setTool(0);
        QTest::mouseMove(s->viewport(), viewportPosByShare(s, 1, pageMm, mm));
        QVERIFY2(s->tool() == OPGScene::ToolSignHover, qPrintable(QStringLiteral("%1,%2 mm").arg(mm.x()).arg(mm.y())));
    }
    QTest::mouseMove(s->viewport(), viewportPosByShare(s, 1, pageMm, b.bottomRight() + QPointF(in, in)));
    QCOMPARE(s->tool(), 0);
}

void TestOpgSigning::placedSealFoundInTheList_data()
{
    QTest::addColumn<QStringList>("names"); // the component's list; "gbk:" names are stored in GBK
    QTest::addColumn<int>("index");
    QTest::newRow("GBK name, second") << QStringList{"其他", "gbk:测试印章"} << 1;
    QTest::newRow("UTF-8 name, first") << QStringList{"测试印章", "其他"} << 0;
    QTest::newRow("not in the list") << QStringList{"其他"} << -1;
}

// After a placement the window finds the seal's name in the component's list, whichever of
// the two encodings the component stores it in; a name that is not there gives -1.
void TestOpgSigning::placedSealFoundInTheList()
{
    QFETCH(QStringList, names);
    QFETCH(int, index);
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    QVERIFY(gbk);
    OPGChildFrame* w = open(OpgViewTest::packageOfSizes({QSize(600, 800)}));
    QVERIFY(w);
    QVERIFY(startPlacement(w));
    // Every entry stands for the demo seal, so the chosen index 0 still signs with it.
    OES::stOESInfo* component = OES::OESPluginManager::instance()->currentOES();
    QVERIFY(component);
    QList<stSealInfo> list;
    for (const QString& n : names) {
        const QByteArray bytes = n.startsWith(QLatin1String("gbk:")) ? gbk->fromUnicode(n.mid(4)) : n.toUtf8();
        list.append(stSealInfo{m_seal.toStdString(), bytes.toStdString()});
    }
    component->sealList = list;
    QStringList lines;
    Log::instance()->setDebugEnabled(true);
    Log::instance()->setCaptureHook([&](Log::Severity, int, const QString& text) { lines << text; });
    QTest::mouseClick(w->getScene()->viewport(), Qt::LeftButton, Qt::NoModifier, viewportPosOfMm(w, 1, QPointF(60, 70)));
    Log::instance()->setCaptureHook(nullptr);
    QCOMPARE(boxTexts(), QStringList());
    QCOMPARE(w->getDoc()->signManager()->signCount(), 1);
    QVERIFY2(lines.filter(QStringLiteral("OnAddSignature:")) == QStringList{QStringLiteral("FVChildFrame::OnAddSignature: %1").arg(index)},
             qPrintable(lines.join(QLatin1Char('\n'))));
}

void TestOpgSigning::placementEndsTheSealSession_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("modified");
    QTest::newRow("signed and saved") << "signed" << QStringList() << false;
    QTest::newRow("signing refused") << "component refuses" << QStringList{"提示/*"} << true;
    QTest::newRow("saving fails") << "no place to save" << QStringList{"提示/保存失败!"} << true;
}

// Every placement that reached the seal logs out of the seal component, whatever its outcome;
// a failed save says so and leaves the package marked changed.
void TestOpgSigning::placementEndsTheSealSession()
{
    QFETCH(QString, road);
    QFETCH(QStringList, boxes);
    QFETCH(bool, modified);
    QString path;
    OPGChildFrame* w = open(OpgViewTest::packageOfSizes({QSize(600, 800)}), &path);
    QVERIFY(w);
    QVERIFY(startPlacement(w));
    // The seal component itself refuses to sign, once the seal was handed out.
    if (road == QLatin1String("component refuses")) {
        OES::stOESInfo* component = OES::OESPluginManager::instance()->currentOES();
        QVERIFY(component);
        component->funcTable = OpgSignTest::recordingTable();
        OpgSignTest::recorder().failSlot = 10;
        OpgSignTest::recorder().failCode = 1;
    }
    // Where the package was, a folder: it cannot be written back.
    if (road == QLatin1String("no place to save"))
        QVERIFY(QFile::remove(path) && QDir().mkpath(path));
    OES::SealStore::setPassword(QStringLiteral("session"));
    FVTestSeams::queueMessageBoxAnswer(1024);
    QTest::mouseClick(w->getScene()->viewport(), Qt::LeftButton, Qt::NoModifier, viewportPosOfMm(w, 1, QPointF(50, 50)));
    QVERIFY(!OES::SealStore::hasPassword());
    QStringList shown = boxTexts();
    if (boxes.value(0).endsWith(QLatin1Char('*')) && shown.size() == 1 && shown.first().startsWith(QStringLiteral("提示/")))
        shown = boxes;
    QCOMPARE(shown, boxes);
    QCOMPARE(w->getDoc()->isDocModifyed(), modified);
    QCOMPARE(w->getScene()->tool(), 0);
}

void TestOpgSigning::pressOffPageOnlyEndsPlacement_data()
{
    QTest::addColumn<bool>("rightButton");
    QTest::newRow("margin") << false;
    QTest::newRow("right button") << true;
}

void TestOpgSigning::pressOffPageOnlyEndsPlacement()
{
    QFETCH(bool, rightButton);
    OPGChildFrame* w = open(OpgViewTest::packageOfSizes({QSize(600, 800), QSize(600, 800)}));
    QVERIFY(w);
    OPGScene* s = w->getScene();
    chooseDemoSeal();
    QVERIFY(clickControl(w, QStringLiteral("stamp_button_sign")));
    QCOMPARE(s->tool(), 4);
    QSignalSpy finished(s, &OPGScene::signFinished);
    const QPoint at = rightButton ? viewportPosOfMm(w, 1, QPointF(50, 50)) : QPoint(3, 3);
    QTest::mouseClick(s->viewport(), rightButton ? Qt::RightButton : Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(s->tool(), 0);
    QCOMPARE(w->getDoc()->signManager()->signCount(), 0);
    QVERIFY(!w->getDoc()->isDocModifyed());
}

void TestOpgSigning::signingRefused_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("box");
    QTest::newRow("modified") << "modified" << "提示/文档已经修改，请先保存然后签章";
    QTest::newRow("no component") << "no component" << "提示/签章插件没有安装或安装失败！";
    QTest::newRow("chooser cancelled") << "cancelled" << "";
}

void TestOpgSigning::signingRefused()
{
    QFETCH(QString, situation);
    QFETCH(QString, box);
    OPGChildFrame* w = open(OpgViewTest::packageOfSizes({QSize(600, 800)}));
    QVERIFY(w);
    if (situation == QLatin1String("modified"))
        w->getDoc()->changeDocStatus(true);
    if (situation == QLatin1String("no component"))
        OES::OESPluginManager::instance()->useComponents({});
    if (situation == QLatin1String("cancelled"))
        FVTestSeams::queueDialogResult(0);
    else
        FVTestSeams::queueMessageBoxAnswer(1024);
    QVERIFY(clickControl(w, QStringLiteral("stamp_button_sign")));
    QCOMPARE(boxTexts(), box.isEmpty() ? QStringList() : QStringList{box});
    QCOMPARE(w->getScene()->tool(), 0);
    QVERIFY(!isChecked(w, QStringLiteral("stamp_button_sign")));
    QVERIFY(isChecked(w, QStringLiteral("ribbon_button_yidong")));
}

// A separator page belongs to no document: a seal placed there is refused with a word of why,
// and the package is not marked changed.
void TestOpgSigning::sealOnSeparatorPageRefused()
{
    QString path;
    OPGChildFrame* w =
        open(OpgDocTest::makePackage(
                 OpgDocTest::section(QStringLiteral("Even")) + OpgDocTest::ofdComponent(QStringLiteral("a")),
                 {{QStringLiteral("Component/a.ofd"), OpgDocTest::makeOfd(1, QString(), {QSize(600, 800)})}}),
             &path);
    QVERIFY(w);
    QVERIFY(w->getDoc()->isSectionPage(1));
    const QByteArray before = OpgTest::readFile(path);
    chooseDemoSeal();
    QVERIFY(clickControl(w, QStringLiteral("stamp_button_sign")));
    QCOMPARE(w->getScene()->tool(), 4);
    FVTestSeams::queueMessageBoxAnswer(1024);
    QTest::mouseClick(w->getScene()->viewport(), Qt::LeftButton, Qt::NoModifier, viewportPosOfMm(w, 1, QPointF(50, 50)));
    QCOMPARE(boxTexts(), QStringList{QStringLiteral("提示/分隔页不属于任何文件，不能签章。请在文件的页面上签章。")});
    QVERIFY(!w->getDoc()->isDocModifyed());
    QCOMPARE(w->getDoc()->signManager()->signCount(), 0);
    QCOMPARE(w->getScene()->tool(), 0);
    QCOMPARE(OpgTest::readFile(path), before);
}

// A catalogue given to a component inside a nested package is saved, then a seal is placed: the
// seal verifies as valid in the same window, also once the clock has moved on (the nested
// package's bytes are made once per change, not at each read).
void TestOpgSigning::freshSealValidAfterNestedSettingSaved()
{
    const QByteArray inner =
        OpgDocTest::makePackage(OpgDocTest::ofdComponent(QStringLiteral("c"), QStringLiteral("内层文档")),
                                {{QStringLiteral("Component/c.ofd"), OpgDocTest::makeOfd(1)}});
    OpgTest::Entries files{
        {QStringLiteral("Component/a.ofd"), OpgDocTest::makeOfd(2, QString(), {QSize(600, 800), QSize(600, 800)})},
        {QStringLiteral("Component/inner.opg"), inner}};
    OPGChildFrame* w = open(
        OpgDocTest::makePackage(OpgDocTest::ofdComponent(QStringLiteral("a"))
                                    + OpgReaderTest::nestedPackage(QStringLiteral("inner"), QStringLiteral("inner"),
                                                                   QStringLiteral("/Component/inner.opg")),
                                files));
    QVERIFY(w);
    const int kComponents = 3;
    w->getPanel()->onToolbarClicked(kComponents);
    QTreeView* view = w->getPanel()->view(kComponents);
    view->expandAll();
    QModelIndex nested;
    for (int r = 0; r < view->model()->rowCount() && !nested.isValid(); ++r) {
        const QModelIndex below = view->model()->index(0, 0, view->model()->index(r, 0));
        if (below.data().toString() == QStringLiteral("内层文档"))
            nested = below;
    }
    QVERIFY(nested.isValid());
    view->scrollTo(nested);
    bool done = false;
    fvWhenShown<QDialog>([&done](QDialog* dlg) {
        auto* title = dlg->findChild<QLineEdit*>(QStringLiteral("title"));
        auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("dlgOK"));
        if (!title || !ok) {
            dlg->reject();
            QFAIL("the catalogue dialog has no title field or OK button");
        }
        fvTypeInto(title, QStringLiteral("附录目录"));
        QTest::mouseClick(ok, Qt::LeftButton);
        done = true;
    });
    FVTestSeams::queueMenuAnswer(QStringLiteral("目录设置"));
    emit view->customContextMenuRequested(view->visualRect(nested).center());
    QTRY_VERIFY(done);
    QVERIFY(w->getDoc()->isDocModifyed());
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(!w->getDoc()->isDocModifyed(), qPrintable(boxTexts().join(QLatin1Char('\n'))));

    OPGScene* s = w->getScene();
    s->gotoPage(1, QPoint(0, 0));
    QVERIFY(startPlacement(w));
    const QPoint seal = viewportPosOfMm(w, 1, QPointF(60, 70));
    QVERIFY(s->viewport()->rect().contains(seal));
    QTest::mouseClick(s->viewport(), Qt::LeftButton, Qt::NoModifier, seal);
    QCOMPARE(boxTexts(), QStringList());
    QCOMPARE(w->getDoc()->signManager()->signCount(), 1);
    // Zip entries carry their time in two-second steps: wait until a rebuilt archive would differ.
    const auto zipTime = [] {
        const QDateTime now = QDateTime::currentDateTime();
        return now.toString(QStringLiteral("yyyyMMddhhmm")) + QString::number(now.time().second() / 2);
    };
    const QString signedAt = zipTime();
    QTRY_VERIFY_WITH_TIMEOUT(zipTime() != signedAt, 10000);

    QTest::mouseMove(s->viewport(), QPoint(2, 2));
    QTest::mouseMove(s->viewport(), seal);
    QTRY_COMPARE(s->tool(), 1);
    FVTestSeams::queueMenuAnswer(QStringLiteral("签章验证"));
    QTest::mouseClick(s->viewport(), Qt::LeftButton, Qt::NoModifier, seal);
    FVSignVerifyResultDlg* result = nullptr;
    QTRY_VERIFY((result = w->findChild<FVSignVerifyResultDlg*>()) != nullptr);
    QStringList texts;
    for (QLabel* l : result->findChildren<QLabel*>())
        texts << l->text();
    QVERIFY2(texts.join(QLatin1Char('|')).contains(QStringLiteral("签章有效")),
             qPrintable(texts.join(QLatin1Char('|'))));
}

void TestOpgSigning::hoverMenuVerifies_data()
{
    QTest::addColumn<bool>("tampered");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("valid") << false << "签章有效";
    QTest::newRow("tampered") << true << "签章无效";
}

void TestOpgSigning::hoverMenuVerifies()
{
    QFETCH(bool, tampered);
    QFETCH(QString, verdict);
    OPGChildFrame* w = open(signedPackage(tampered));
    QVERIFY(w);
    OPGScene* s = w->getScene();
    const QPoint seal = viewportPosOfMm(w, 1, QPointF(40, 50));
    QTest::mouseMove(s->viewport(), QPoint(2, 2));
    QTest::mouseMove(s->viewport(), seal);
    QTRY_COMPARE(s->tool(), 1);
    QCOMPARE(s->cursor().shape(), Qt::BitmapCursor);
    QSignalSpy menu(s, &OPGScene::rightSignMenu);
    FVTestSeams::queueMenuAnswer(QStringLiteral("签章验证"));
    QTest::mouseClick(s->viewport(), Qt::MiddleButton, Qt::NoModifier, seal);
    QCOMPARE(menu.count(), 1);
    QVERIFY(!menu.first().at(1).toString().isEmpty());
    FVSignVerifyResultDlg* result = nullptr;
    QTRY_VERIFY((result = w->findChild<FVSignVerifyResultDlg*>()) != nullptr);
    QStringList texts;
    for (QLabel* l : result->findChildren<QLabel*>())
        texts << l->text();
    QVERIFY2(texts.join(QLatin1Char('|')).contains(verdict), qPrintable(texts.join(QLatin1Char('|'))));
    if (tampered) {
        QVERIFY(!texts.join(QLatin1Char('|')).contains(QStringLiteral("签章有效")));
        // The mark turns grey once verified.
        const QImage shot = s->viewport()->grab().toImage();
        const QRgb p = shot.pixel(viewportPosOfMm(w, 1, QPointF(25, 35)));
        QCOMPARE(qRed(p), qGreen(p));
        QCOMPARE(qGreen(p), qBlue(p));
    }
}

// A seal whose component is not installed here is still verified, by the default component.
void TestOpgSigning::uninstalledProviderVerifiesWithDefault()
{
    OpgTest::Entries files{{QStringLiteral("Component/a.ofd"), OpgDocTest::makeOfd(1, QString(), {QSize(600, 800)})}};
    files << OpgReaderTest::signatureFiles(
        {OpgReaderTest::Signature{QStringLiteral("某单位"), QStringLiteral("2024-01-01 08:00:00"), QStringLiteral("a"), {1}, QRect(20, 30, 40, 40)}});
    OPGChildFrame* w = open(OpgDocTest::makePackage(OpgDocTest::ofdComponent(QStringLiteral("a")), files,
                                                    OpgReaderTest::signaturesElement()));
    QVERIFY(w);
    QCOMPARE(w->getDoc()->signManager()->signCount(), 1);
    OPGScene* s = w->getScene();
    const QPoint seal = viewportPosOfMm(w, 1, QPointF(40, 50));
    QTest::mouseMove(s->viewport(), QPoint(2, 2));
    QTest::mouseMove(s->viewport(), seal);
    QTRY_COMPARE(s->tool(), 1);
    FVTestSeams::queueMenuAnswer(QStringLiteral("签章验证"));
    QTest::mouseClick(s->viewport(), Qt::LeftButton, Qt::NoModifier, seal);
    FVSignVerifyResultDlg* result = nullptr;
    QTRY_VERIFY((result = w->findChild<FVSignVerifyResultDlg*>()) != nullptr);
    QStringList texts;
    for (QLabel* l : result->findChildren<QLabel*>())
        texts << l->text();
    // Its stored value is no real signature: the verdict says so.
    QVERIFY2(texts.join(QLatin1Char('|')).contains(QStringLiteral("签章无效")), qPrintable(texts.join(QLatin1Char('|'))));
}

void TestOpgSigning::fullScreen()
{
    OPGChildFrame* w = open(OpgViewTest::packageOfSizes({QSize(600, 800)}));
    QVERIFY(w);
    OPGScene* s = w->getScene();
    QWidget* parent = s->parentWidget();
    // Escape outside full screen: nothing.
    QTest::keyClick(s->window()->windowHandle(), Qt::Key_Escape);
    QVERIFY(!s->isFullScreenRead());
    QVERIFY(clickControl(w, QStringLiteral("ribbon_button_fullscreen")));
    QVERIFY(s->isFullScreenRead());
    QCOMPARE(s->geometry(), s->screen()->geometry());
    QVERIFY(QTest::qWaitForWindowActive(s));
    // Only the press: leaving full screen replaces the view's native window.
    QTest::keyPress(s->windowHandle(), Qt::Key_Escape);
    QVERIFY(!s->isFullScreenRead());
    QCOMPARE(s->parentWidget(), parent);
    QCOMPARE(s->pos(), QPoint(0, 0));
    QCOMPARE(s->size(), parent->size());
    // Mode 1 on one screen uses the same screen.
    s->switchFullScreenRead(1);
    QCOMPARE(s->geometry(), QGuiApplication::screens().first()->geometry());
    s->exitFullScreenRead();
}

QTEST_MAIN(TestOpgSigning)
#include "tst_opgsigning.moc"
