// The page-management grid in the real frame on an X display, driven by real pointer input
// (xdotool): the page tab, a dragged page, a deletion from the grid's menu, a blank page.
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "PageEditScene.h"
#include "fixdoc/fixdocument.h"
#include "framewindow.h"
#include "standinofds.h"
#include "xinput.h"
#include "settle.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

class TestPageEditUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void dragDeleteInsertAndReopen();

private:
    bool xdo(const QStringList& args);
    void shot(const QString& name);
    PageEditScene* grid() const;

    QTemporaryDir m_tmp;
    QString m_path;
    FVFrame* m_frame = nullptr;
    FVFixedChildFrame* m_window = nullptr;
    QString m_shots;
};

void TestPageEditUi::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    m_path = standin::ofdSampleAt("ofd/layout__AddWatermarkAnnot.ofd", m_tmp.filePath("layout__AddWatermarkAnnot.ofd"));
    QVERIFY(!m_path.isEmpty());
    m_shots = fvShotDir(QStringLiteral("pageedit"));

    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
    m_frame = new FVFrame(nullptr, false);
    m_window = fvOpenInFrame(m_frame, m_path, QRect(0, 0, 1500, 950));
    QVERIFY(m_window);
}

void TestPageEditUi::cleanupTestCase()
{
    delete m_frame;
    FVTestSeams::reset();
}

PageEditScene* TestPageEditUi::grid() const
{
    return m_window->findChild<PageEditScene*>();
}

bool TestPageEditUi::xdo(const QStringList& args)
{
    QProcess p;
    p.start("xdotool", args);
    return QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 15000) && p.exitCode() == 0;
}

void TestPageEditUi::shot(const QString& name)
{
    if (PageEditScene* g = grid())
        QTRY_VERIFY_WITH_TIMEOUT(!g->isRendering(), 30000);
    fvSettle();
    QVERIFY(m_frame->grab().save(m_shots + '/' + name + ".png"));
}

void TestPageEditUi::dragDeleteInsertAndReopen()
{
    FVDocument* doc = m_window->getDoc();
    QCOMPARE(doc->getPageCount(), 6);
    QStringList texts;
    for (int p = 1; p <= 6; ++p)
        texts << doc->engine()->pageString(p).left(12);

    // The page tab, clicked on the ribbon's tab strip, shows the grid alone.
    auto* tabs = m_window->ribbonBar()->findChild<QTabBar*>();
    QVERIFY(tabs);
    int tab = -1;
    for (int i = 0; i < tabs->count(); ++i)
        tab = tabs->tabText(i) == QStringLiteral("页面") ? i : tab;
    QVERIFY(tab >= 0);
    QVERIFY(xdo({"mousemove", "--sync", QString::number(tabs->mapToGlobal(tabs->tabRect(tab).center()).x()),
                 QString::number(tabs->mapToGlobal(tabs->tabRect(tab).center()).y()), "click", "1"}));
    PageEditScene* g = grid();
    QTRY_VERIFY(g && g->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!g->cachedPages().isEmpty() && !g->isRendering(), 30000);
    QVERIFY(!m_window->getView()->isVisible());
    shot("1-grid");

    // Ctrl+wheel down five notches: cells at half size, all six pages in view.
    auto global = [g](const QPoint& p) { return g->viewport()->mapToGlobal(p); };
    const QPoint middle = global(g->viewport()->rect().center());
    QVERIFY(xdo({"mousemove", "--sync", QString::number(middle.x()), QString::number(middle.y()), "keydown", "ctrl",
                 "click", "5", "click", "5", "click", "5", "click", "5", "click", "5", "keyup", "ctrl"}));
    QTRY_VERIFY(qAbs(g->scale() - 0.5f) < 0.01f);
    QTRY_VERIFY(g->viewport()->rect().contains(g->cellRect(6)));
    QTRY_VERIFY_WITH_TIMEOUT(g->cachedPages().size() == 6 && !g->isRendering(), 30000);

    // Page 6 dragged before page 1 with the pointer held down.
    const QPoint start = global(g->cellRect(6).center());
    const QPoint end = global(QPoint(g->cellRect(1).left() + 20, g->cellRect(1).center().y()));
    QVERIFY(xdo({"mousemove", "--sync", QString::number(start.x()), QString::number(start.y()), "mousedown", "1",
                 "mousemove", "--sync", QString::number(start.x() + 30), QString::number(start.y() - 30), "sleep",
                 "0.2", "mousemove", "--sync", QString::number(end.x()), QString::number(end.y()), "sleep", "0.3"}));
    shot("2-dragging");
    QVERIFY(xdo({"mouseup", "1"}));
    QTRY_COMPARE(doc->engine()->pageString(1).left(12), texts.at(5));
    shot("3-page6-first");

    // Page 3 deleted from the grid's menu, the question answered Yes.
    FVMessageBox::setServiceMode(false);   // service mode would answer No first
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    // The menu runs its own event loop: the whole gesture goes to xdotool at once. The
    // menu opens with its corner at the pointer; its fifth entry, "删除页面", lies 4 + 4 x 30
    // + 15 pixels below (border and padding, four entries of 30, half an entry).
    const QPoint third = global(g->cellRect(3).center());
    // The menu is a window of its own: the screen is grabbed while it shows.
    QTimer::singleShot(1200, this, [this] {
        QGuiApplication::primaryScreen()->grabWindow(0).save(m_shots + "/4-menu.png");
    });
    QProcess::startDetached("xdotool", {"mousemove", "--sync", QString::number(third.x()), QString::number(third.y()),
                                        "click", "1", "click", "3", "sleep", "1.5", "mousemove_relative", "--sync", "50",
                                        "139", "sleep", "0.2", "click", "1"});
    QTRY_COMPARE_WITH_TIMEOUT(doc->getPageCount(), 5, 15000);
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("是否要删除页面 - 第3页?"));
    FVMessageBox::setServiceMode(true);

    // A blank page after page 2: page 2 clicked, then the ribbon's command; the dialog's
    // defaults taken (after the selected page).
    const QPoint second = global(g->cellRect(2).center());
    QVERIFY(xdo({"mousemove", "--sync", QString::number(second.x()), QString::number(second.y()), "click", "1"}));
    QTRY_COMPARE(g->selectedPages(), QList<int>{2});
    auto* insert = m_window->ribbonBar()->control("page_button_insertempty");
    QVERIFY(insert && insert->contentWidget());
    FVTestSeams::queueDialogResult(1);
    const QPoint button = insert->contentWidget()->mapToGlobal(insert->contentWidget()->rect().center());
    QVERIFY(xdo({"mousemove", "--sync", QString::number(button.x()), QString::number(button.y()), "click", "1"}));
    QTRY_COMPARE(doc->getPageCount(), 6);
    QVERIFY(doc->isDocModifyed());
    shot("5-blank-inserted");

    // Saved, then read again from the file.
    QVERIFY(m_window->save());
    std::unique_ptr<fixdoc::Document> back = fixdoc::Document::open(m_path);
    QVERIFY(back);
    QCOMPARE(back->pageCount(), 6);
    const QStringList expected{texts.at(5), texts.at(0), QString(), texts.at(2), texts.at(3), texts.at(4)};
    for (int p = 1; p <= 6; ++p)
        QCOMPARE(back->pageString(p).left(12), expected.at(p - 1));
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestPageEditUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pageeditui.moc"
