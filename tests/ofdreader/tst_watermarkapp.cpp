// The watermark road in the program: the frame loads the OFD plug-in from the plug-in folder,
// the user composes a watermark by mouse and keyboard, saves with Ctrl+S, opens the file again
// in a new frame and prints it; the rubber-stamp library takes a picture. On the test display
// when the test command gives one; screenshots go to FV_SCREENSHOT_DIR when it is set.
#include "FVDocViewScene.h"
#include "FVDocWatermarkManager.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVGlobalManager.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVStampDialog.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVTreeWidget.h"
#include "FVWaterMarkDialog.h"
#include "OfdTestFixture.h"
#include "framewindow.h"
#include "printqueue.h"
#include "settle.h"

#include <fixdoc/fixdocument.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

bool reddish(QRgb c)
{
    return qRed(c) > 170 && qGreen(c) < 130 && qBlue(c) < 130;
}

int redPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += reddish(img.pixel(x, y));
    return n;
}

void shot(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("FV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Clicks a closed combo box into focus, closes its list and steps `steps` items with the
// arrow keys (negative: up), as a keyboard user picks an item.
void stepCombo(QComboBox* box, int steps)
{
    QTest::mouseClick(box, Qt::LeftButton);
    QTRY_VERIFY(box->view()->isVisible() || box->hasFocus());
    if (box->view()->isVisible())
        QTest::keyClick(box->view(), Qt::Key_Escape);
    QTRY_VERIFY(!box->view()->isVisible());
    for (int i = 0; i < qAbs(steps); ++i)
        QTest::keyClick(box, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
}

} // namespace

class TestWatermarkApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void watermarkKeptPrintedAndStampAdded();

private:
    QTemporaryDir m_tmp;
};

void TestWatermarkApp::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    QVERIFY(QFile::exists(QStringLiteral(FV_PLUGIN_DIR "/libFVOFDRead.so")));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
}

void TestWatermarkApp::watermarkKeptPrintedAndStampAdded()
{
    const QString path = m_tmp.filePath(QStringLiteral("marks.ofd"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ofdtest::ofdBytes(3));
    }
    {
        FVFrame frame(nullptr, false);
        FVFixedChildFrame* w = fvOpenInShownFrame(frame, path, QSize(1280, 900));
        QVERIFY(w);
        // The ribbon offers the command; until the window runs it, the dialog opens here.
        FVRibbonBar* bar = w->ribbonBar();
        QVERIFY(bar && bar->control(QStringLiteral("page_button_watermark")));
        auto* dlg = new FVWaterMarkDialog(w->getView());
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<FVWaterMarkDialog> alive(dlg);
        dlg->open();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));

        auto* content = dlg->findChild<QComboBox*>(QStringLiteral("content"));
        QTest::mouseClick(content->lineEdit(), Qt::LeftButton);
        QTest::keyClick(content->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        // Chinese text arrives from the input method as one committed string.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("内部资料"));
        QApplication::sendEvent(content->lineEdit(), &typed);
        QCOMPARE(content->currentText(), QStringLiteral("内部资料"));
        auto* colour = dlg->findChild<QComboBox*>(QStringLiteral("colour"));
        stepCombo(colour, 3);
        QCOMPARE(colour->currentText(), QStringLiteral("红色"));
        auto* percent = dlg->findChild<QComboBox*>(QStringLiteral("percent"));
        stepCombo(percent, -2);
        QCOMPARE(percent->currentText(), QStringLiteral("30%"));
        QTest::mouseClick(dlg->findChild<QCheckBox*>(QStringLiteral("textTile")), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(dlg->findChild<QCheckBox*>(QStringLiteral("textTile"))->isChecked());
        // The preview follows the settings.
        QTRY_VERIFY(redPixels(dlg->findChild<QWidget*>(QStringLiteral("preview"))->grab().toImage()) > 100);
        shot(dlg, QStringLiteral("watermark-dialog"));
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("dlgOK")), Qt::LeftButton);
        QTRY_VERIFY(alive.isNull());

        FVDocument* doc = w->getDoc();
        QCOMPARE(doc->getWatermarkManager()->listWatermarks().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!w->getView()->isRendering(), 30000);
        fvSettle();
        shot(&frame, QStringLiteral("watermark-page"));
        QVERIFY(redPixels(w->getView()->grab().toImage()) > 500);
        // Ctrl+S keeps it in the file.
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QTest::keyClick(w->getView(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!doc->isDocModifyed());
    }

    // A new frame, as after a restart.
    FVFrame frame(nullptr, false);
    FVFixedChildFrame* w = fvOpenInShownFrame(frame, path, QSize(1280, 900));
    QVERIFY(w);
    FVDocument* doc = w->getDoc();
    const QList<stWatermarkEntry> list = doc->getWatermarkManager()->listWatermarks();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().param.text, QStringLiteral("内部资料"));
    QCOMPARE(list.first().param.colour.rgb(), QColor(Qt::red).rgb());
    QCOMPARE(list.first().param.opacity, 0.7f);
    QVERIFY(list.first().param.tile);
    QTRY_VERIFY_WITH_TIMEOUT(!w->getView()->isRendering(), 30000);
    fvSettle();
    QVERIFY(redPixels(w->getView()->grab().toImage()) > 500);
    shot(&frame, QStringLiteral("watermark-reopened"));

    if (fvHaveTestPrinter()) {
        const QString pdf = fvPrintToQueue(*doc, QStringLiteral("wm-app"));
        QVERIFY2(!pdf.isEmpty(), "the queue wrote no PDF");
        QString why;
        std::unique_ptr<fixdoc::Document> back = fixdoc::Document::open(pdf, &why);
        QVERIFY2(back, qPrintable(why));
        for (int page = 1; page <= back->pageCount(); ++page)
            QVERIFY(redPixels(back->render(page, 0.5)) > 500);
    }

    // The rubber-stamp library takes a picture and lists it.
    const QString folder = FVGlobalManager::instance()->config(QStringLiteral("stamp/stamp/"));
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString png = m_tmp.filePath(QStringLiteral("stamp.png"));
    QImage stamp(120, 80, QImage::Format_ARGB32);
    stamp.fill(Qt::transparent);
    {
        QPainter p(&stamp);
        p.setPen(QPen(Qt::red, 6));
        p.drawEllipse(QRect(6, 6, 108, 68));
    }
    QVERIFY(stamp.save(png));
    auto* stamps = new FVStampDialog(&frame);
    stamps->setAttribute(Qt::WA_DeleteOnClose);
    stamps->open();
    QVERIFY(QTest::qWaitForWindowExposed(stamps));
    FVTestSeams::queueFileAnswer(png);
    QTest::mouseClick(stamps->findChild<QPushButton*>(QStringLiteral("addStamp")), Qt::LeftButton);
    QTreeWidgetItem* root = stamps->findChild<FVTreeWidget*>(QStringLiteral("stampList"))->topLevelItem(0);
    QCOMPARE(root->childCount(), 1);
    QCOMPARE(root->child(0)->text(0), QStringLiteral("图章 1"));
    fvSettle();
    shot(stamps, QStringLiteral("stamp-dialog"));
    QTest::mouseClick(stamps->findChild<QPushButton*>(QStringLiteral("dlgOK")), Qt::LeftButton);
    QVERIFY(stamps->m_stampInfo.image);
    QCOMPARE(stamps->m_stampInfo.image->size(), QSize(120, 80));
    delete stamps->m_stampInfo.image;
}

// On the test display when there is one, else off screen.
int main(int argc, char** argv)
{
    const QByteArray display = qgetenv("FV_TEST_DISPLAY");
    if (!display.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", display);
    }
    QApplication app(argc, argv);
    FVMessageBox::setServiceMode(true);
    TestWatermarkApp t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_watermarkapp.moc"
