// The program's road under a display: the frame loads the OFD plug-in and opens a sample; the
// name-stamp and seal-mould libraries are driven with mouse and keyboard events, handed to the
// page view, and list their entries again after a restart of the frame.
#include "FVAddAffixDialog.h"
#include "FVAddSealDialog.h"
#include "FVAffixDialog.h"
#include "FVDocViewScene.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVGlobalManager.h"
#include "FVMessageBox.h"
#include "FVPreSealDialog.h"
#include "FVSignatureDlg.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVTreeWidget.h"
#include "OESSealStore.h"
#include "modaldriver.h"
#include "samples.h"
#include "xinput.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QPainter>
#include <QtTest>

#include <functional>

namespace {

// The search covers the whole child tree and the caption must match exactly, so a reworded button
// needs its string changed here too. The first match wins, and nullptr means none was found.
QPushButton* buttonWithText(QWidget* w, const QString& text)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Same search by tooltip, for the library buttons that open an editor.
QPushButton* buttonWithTip(QWidget* w, const QString& tip)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->toolTip() == tip)
            return b;
    return nullptr;
}

// visualItemRect gives viewport coordinates, so the click has to go to the viewport and not to the
// tree itself. The item must be laid out and visible, since a hidden one has an empty rectangle.
void clickItem(QTreeWidget* tree, QTreeWidgetItem* item)
{
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(item).center());
}

} // namespace

// One long test slot does the work, because its later steps depend on entries saved by the earlier
// ones. The members carry what both frame sessions share: the temporary directory, the path of the
// sample copy and the screenshot folder.
class TestStampsApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void librariesInTheProgram();

private:
    // The caller owns the returned frame and deletes it. m_sample must be set before the call.
    FVFrame* startFrame();
    void shoot(QWidget* w, const QString& name);

    QTemporaryDir m_tmp;
    QString m_sample;
    QString m_shots;
};

// Qt Test runs this slot before the test function, so the theme and the data directory are settled
// before a frame or dialog exists.
void TestStampsApp::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    qputenv("FV_DATA_DIR", m_tmp.filePath("data").toUtf8());
    // Without FV_SCREENSHOT_DIR the pictures land in the temporary directory and vanish with it.
    m_shots = qEnvironmentVariable("FV_SCREENSHOT_DIR", m_tmp.filePath("shots"));
    QDir().mkpath(m_shots);
}

FVFrame* TestStampsApp::startFrame()
{
    auto* frame = new FVFrame(nullptr, false);
    frame->resize(1280, 900);
    frame->show();
    // The file is opened only once the window is exposed. If either step fails, the frame is
    // deleted here, so a null result leaves the caller nothing to free.
    if (!QTest::qWaitForWindowExposed(frame) || !frame->openFileByPath(m_sample)) {
        delete frame;
        return nullptr;
    }
    return frame;
}

// A failed QVERIFY returns only from this method: the failure is recorded, but the calling code
// carries on.
void TestStampsApp::shoot(QWidget* w, const QString& name) { QVERIFY(fvShoot(w, m_shots, name)); }

void TestStampsApp::librariesInTheProgram()
{
    FV_REQUIRE_SAMPLES();
    const QString source = fvSample(QStringLiteral("ofd/layout__Page5.ofd"));
    // The frames open a copy, which leaves the shared sample untouched and gives both sessions the
    // same path.
    m_sample = m_tmp.filePath("layout__Page5.ofd");
    QVERIFY(QFile::copy(source, m_sample));
    const QString picture = m_tmp.filePath("mould.png");
    QImage img(300, 220, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is cleared before painting. With the 12 pixel pen
    // the ellipse reaches from 14 to 286 across, inside the 300 pixel width.
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&img);
        p.setPen(QPen(Qt::red, 12));
        p.drawEllipse(QRect(20, 20, 260, 180));
        p.drawText(QRect(0, 0, 300, 220), Qt::AlignCenter, QStringLiteral("合同专用章"));
    }
    QVERIFY(img.save(picture));

    FVFrame* frame = startFrame();
    QVERIFY(frame);
    auto* window = qobject_cast<FVFixedChildFrame*>(frame->activeMdiChild());
    QVERIFY(window);
    FVDocViewScene* view = window->getView();

    // ---- name stamps: a typed stamp "张三" / "办公室" with the date "yyyy年MM月dd日".
    const QString today = QLocale::c().toString(QDate::currentDate(), QStringLiteral("yyyy年MM月dd日"));
    // A failed check inside a handler leaves only that lambda, so this flag shows that the editor
    // handler got as far as its OK click.
    bool editorRan = false;
    {
        FVAffixDialog dlg(frame);
        // Handlers are set up before the call that opens their dialog, because doModel returns
        // only after the dialog closes. The same holds one level down: the editor's handler is
        // registered before the click that opens it.
        fvWhenShown<FVAffixDialog>([&](FVAffixDialog* lib) {
            fvWhenShown<FVAddAffixDialog>([&](FVAddAffixDialog* editor) {
                fvTypeInto(editor->findChild<QLineEdit*>("affixName"), QStringLiteral("张三"));
                fvTypeInto(editor->findChild<QLineEdit*>("affixDepartment"), QStringLiteral("办公室"));
                QComboBox* date = nullptr;
                // The date box is recognised by its contents: visible, nine entries, the first
                // being "无". If several matched, the last would be used.
                for (QComboBox* c : editor->findChildren<QComboBox*>())
                    if (c->itemText(0) == QStringLiteral("无") && c->count() == 9 && c->isVisible())
                        date = c;
                QVERIFY(date);
                date->setFocus();
                // Each press moves one entry on, so from "无" at index 0 the second press lands on
                // index 2, whose text must be today's date.
                QTest::keyClick(date, Qt::Key_Down);
                QTest::keyClick(date, Qt::Key_Down);
                QCOMPARE(date->currentText(), today);
                shoot(editor, QStringLiteral("affix_editor"));
                editorRan = true;
                QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("dlgOK")), Qt::LeftButton);
            });
            QTest::mouseClick(buttonWithTip(lib, QStringLiteral("创建署名章")), Qt::LeftButton);
            auto* list = lib->findChild<FVTreeWidget*>();
            // The click has returned, so the editor is closed and its entry is already listed. The
            // label is a numbered one, not the typed name.
            QCOMPARE(list->topLevelItem(0)->child(0)->text(0), QStringLiteral("署名章 1"));
            clickItem(list, list->topLevelItem(0)->child(0));
            shoot(lib, QStringLiteral("affix_library"));
            QTest::mouseClick(lib->findChild<QPushButton*>(QStringLiteral("dlgOK")), Qt::LeftButton);
        });
        QVERIFY(dlg.doModel());
        QVERIFY(editorRan);
        // OK arms the view with the stamp drawn now.
        stStampInfo info = dlg.getAffiInfo();
        QVERIFY(info.image && !info.image->isNull());
        // The view takes a pointer, and info ends with this block, so it gets a heap copy.
        view->setStamp(new stStampInfo(info));
    }
    // An unreadable file yields an empty array, which makes the checks below fail.
    const QByteArray affixXml = [] {
        QFile f(FVGlobalManager::instance()->config(QStringLiteral("stamp/affix/")) + "affixlist.xml");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // This compares raw UTF-8 bytes, so it also fixes the attribute order and the single space
    // between the two attributes.
    QVERIFY(affixXml.contains(QStringLiteral("name=\"张三\" department=\"办公室\"").toUtf8()));
    QVERIFY(affixXml.contains(QStringLiteral("date=\"%1\"").arg(today).toUtf8()));

    // ---- seal moulds: one from a picture file, one from the seal component's "测试印章".
    {
        FVPreSealDialog dlg(frame);
        fvWhenShown<FVPreSealDialog>([&](FVPreSealDialog* lib) {
            fvWhenShown<FVAddSealDialog>([&](FVAddSealDialog* add) {
                // The answer must be queued before the click that asks for a file.
                FVTestSeams::queueFileAnswer(picture);
                QTest::mouseClick(buttonWithText(add, QStringLiteral("上传印模图片")), Qt::LeftButton);
                fvTypeInto(add->findChild<QLineEdit*>("sealName"), QStringLiteral("合同专用章"));
                fvTypeInto(add->findChild<QLineEdit*>("sealId"), QStringLiteral("HT-001"));
                fvTypeInto(add->findChild<QLineEdit*>("sealWidth"), QStringLiteral("40"));
                // Scaling the 300 by 220 picture to a width of 40 would give a height of about
                // 29.3, so 30 shows that the typed height is kept.
                fvTypeInto(add->findChild<QLineEdit*>("sealHeight"), QStringLiteral("30"));
                shoot(add, QStringLiteral("mould_add_file"));
                QTest::mouseClick(add->findChild<QPushButton*>(QStringLiteral("dlgOK")), Qt::LeftButton);
            });
            QTest::mouseClick(buttonWithTip(lib, QStringLiteral("添加印模")), Qt::LeftButton);
            // Registered only after the first click has returned, since both handlers wait for the
            // same dialog type and the first must be finished with it.
            fvWhenShown<FVAddSealDialog>([&](FVAddSealDialog* add) {
                fvWhenShown<FVSignatureDlg>([&](FVSignatureDlg* picker) {
                    auto* seals = picker->findChild<QListWidget*>(QStringLiteral("sealList"));
                    // value(0) yields nullptr for an empty result, which the next check catches
                    // before the item is used.
                    QListWidgetItem* demo = seals->findItems(QStringLiteral("测试印章"), Qt::MatchExactly).value(0);
                    QVERIFY(demo);
                    QTest::mouseClick(seals->viewport(), Qt::LeftButton, Qt::NoModifier,
                                      seals->visualItemRect(demo).center());
                    QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("dlgOK")), Qt::LeftButton);
                });
                QTest::mouseClick(buttonWithText(add, QStringLiteral("从签章组件导入")), Qt::LeftButton);
                // By now the picker has closed, and the chosen seal's name must have been filled
                // in without typing.
                QCOMPARE(add->findChild<QLineEdit*>("sealName")->text(), QStringLiteral("测试印章"));
                shoot(add, QStringLiteral("mould_add_component"));
                QTest::mouseClick(add->findChild<QPushButton*>(QStringLiteral("dlgOK")), Qt::LeftButton);
            });
            QTest::mouseClick(buttonWithTip(lib, QStringLiteral("添加印模")), Qt::LeftButton);
            auto* list = lib->findChild<FVTreeWidget*>();
            QCOMPARE(list->topLevelItem(0)->childCount(), 2);
            // Child 0 is the mould made from the picture, as the width and the name checked
            // further down confirm.
            clickItem(list, list->topLevelItem(0)->child(0));
            QCOMPARE(lib->findChild<QLabel*>("sealWidthValue")->text(), QStringLiteral("40 mm"));
            shoot(lib, QStringLiteral("mould_library"));
            QTest::mouseClick(lib->findChild<QPushButton*>(QStringLiteral("dlgOK")), Qt::LeftButton);
        });
        QVERIFY(dlg.doModel());
        auto* info = new stPerSealInfo;
        // getPixmap returns the image and fills the four other fields through its arguments.
        info->image = dlg.getPixmap(info->id, info->name, info->widthMM, info->heightMM);
        QCOMPARE(info->name, QStringLiteral("合同专用章"));
        QCOMPARE(QSize(info->widthMM, info->heightMM), QSize(40, 30));
        view->setPerSeal(info);
    }
    shoot(frame, QStringLiteral("window_after"));
    // This ends the first session; window and view belong to it and are not used afterwards.
    delete frame;

    // ---- restart: both libraries list their entries.
    frame = startFrame();
    QVERIFY(frame);
    {
        FVAffixDialog dlg(frame);
        fvWhenShown<FVAffixDialog>([&](FVAffixDialog* lib) {
            auto* list = lib->findChild<FVTreeWidget*>();
            QCOMPARE(list->topLevelItem(0)->childCount(), 1);
            QVERIFY(lib->findChildren<QLabel*>().size() > 0);
            shoot(lib, QStringLiteral("affix_library_restart"));
            // Closing by reject makes doModel return false, where OK gave true above.
            lib->reject();
        });
        QVERIFY(!dlg.doModel());
    }
    {
        FVPreSealDialog dlg(frame);
        fvWhenShown<FVPreSealDialog>([&](FVPreSealDialog* lib) {
            auto* list = lib->findChild<FVTreeWidget*>();
            QCOMPARE(list->topLevelItem(0)->childCount(), 2);
            QCOMPARE(list->topLevelItem(0)->child(1)->text(0), QStringLiteral("测试印章"));
            clickItem(list, list->topLevelItem(0)->child(1));
            // The width of the imported mould was not typed by the test, so this value comes from
            // the component's seal.
            QCOMPARE(lib->findChild<QLabel*>("sealWidthValue")->text(), QStringLiteral("40 mm"));
            shoot(lib, QStringLiteral("mould_library_restart"));
            lib->reject();
        });
        QVERIFY(!dlg.doModel());
    }
    delete frame;
}

// Under a display (FV_TEST_DISPLAY) the test runs on it rather than offscreen.
int main(int argc, char* argv[])
{
    // Qt picks its platform plug-in when QApplication is constructed, so the display choice has to
    // come first.
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestStampsApp t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_stampsapp.moc"
