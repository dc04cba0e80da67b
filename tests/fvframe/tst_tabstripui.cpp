// The title bar's document tabs with many documents open, in the real frame on an X display
// driven by real input (xdotool): every tab shown stays readable, the others are reached
// through the overflow menu, and a tab tells its document's whole path under the pointer.
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "framewindow.h"
#include "ofdbuilder.h"
#include "xinput.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWindow>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

namespace {

const QChar kEllipsis(0x2026);

// The name label of a tab: the one child label with text.
QLabel* nameOf(FVTitleBarTabItem* tab)
{
    for (QLabel* l : tab->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            return l;
    return nullptr;
}

// Every tab shown has at least the width it asks for: the strip has settled.
bool laidOut(FVNavigationBar* bar)
{
    for (FVTitleBarTabItem* tab : bar->items())
        if (tab->isVisible() && tab->width() < tab->minimumSizeHint().width())
            return false;
    return true;
}

} // namespace

class TestTabStripUi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void shownTabsStayReadable_data();
    void shownTabsStayReadable();
    void overflowMenuReachesEveryDocument();
    void tabTellsWholePath();

private:
    // Opens documents until `count` are open.
    void openUpTo(int count);
    FVNavigationBar* bar() const { return m_frame->titleBar()->naviBar(); }

    QTemporaryDir m_tmp;
    FVFrame* m_frame = nullptr;
    QStringList m_paths;
    QString m_shots;
};

void TestTabStripUi::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    qputenv("FV_DATA_DIR", m_tmp.filePath("data").toUtf8());
    m_shots = fvShotDir(QStringLiteral("tabstrip"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
    OfdBuilder b;
    b.addPage(QString());
    const QByteArray bytes = b.build();
    for (int i = 0; i < 26; ++i) {
        const QString path = m_tmp.filePath(QStringLiteral("关于二〇二六年度预算执行情况的报告%1.ofd").arg(i + 1));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        m_paths << path;
    }
    m_frame = new FVFrame(nullptr, false);
    m_frame->setGeometry(QRect(0, 0, 1280, 900));
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame));
}

void TestTabStripUi::cleanupTestCase() { delete m_frame; }

void TestTabStripUi::openUpTo(int count)
{
    for (int i = bar()->items().size(); i < count; ++i)
        QVERIFY2(m_frame->openFileByPath(m_paths.at(i)), qPrintable(m_paths.at(i)));
    QCOMPARE(bar()->items().size(), count);
}

void TestTabStripUi::shownTabsStayReadable_data()
{
    QTest::addColumn<int>("documents");
    QTest::newRow("3 documents") << 3;
    QTest::newRow("14 documents") << 14;
    QTest::newRow("26 documents") << 26;
}

// However many documents, a tab shown tells a few characters of its name beside the ellipsis,
// enough to tell it from the others, and keeps its close mark clear; the current document's
// tab is always among them.
void TestTabStripUi::shownTabsStayReadable()
{
    QFETCH(int, documents);
    openUpTo(documents);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(bar()->currentItem() && bar()->currentItem()->isVisible() && laidOut(bar()));
    QVERIFY(m_frame->grab().save(m_shots + QStringLiteral("/%1-documents.png").arg(documents)));
    int shown = 0;
    QSet<QString> names;
    for (FVTitleBarTabItem* tab : bar()->items()) {
        if (!tab->isVisible())
            continue;
        ++shown;
        QLabel* name = nameOf(tab);
        // Documents of a series differ at the end of their names: their tabs still tell them apart.
        QVERIFY2(name && !names.contains(name->text()), qPrintable(name ? name->text() : QString()));
        names.insert(name->text());
        auto* close = tab->findChild<QToolButton*>(QStringLiteral("tabCloseButton"));
        QVERIFY(name && close && close->isVisible());
        QString readable = name->text();
        readable.remove(kEllipsis);
        QVERIFY2(readable.size() >= 4, qPrintable(QStringLiteral("tab shows \"%1\"").arg(name->text())));
        QVERIFY2(name->fontMetrics().horizontalAdvance(name->text()) <= name->contentsRect().width(),
                 qPrintable(name->text()));
        QVERIFY(!name->geometry().intersects(close->geometry()));
        QVERIFY(tab->rect().contains(close->geometry()));
        QVERIFY(bar()->rect().contains(tab->geometry()));
    }
    QVERIFY(shown >= 1);
    // What is not shown is a click away.
    QCOMPARE(bar()->overflowButton()->isVisible(), shown < documents);
}

// The overflow button's menu lists every open document in tab order; choosing a hidden one
// makes it current, and its tab shows.
void TestTabStripUi::overflowMenuReachesEveryDocument()
{
    openUpTo(26);
    if (QTest::currentTestFailed())
        return;
    QToolButton* more = bar()->overflowButton();
    QTRY_VERIFY(more->isVisible() && laidOut(bar()));
    FVTitleBarTabItem* hidden = nullptr;
    for (FVTitleBarTabItem* tab : bar()->items())
        if (!hidden && !tab->isVisible())
            hidden = tab;
    QVERIFY(hidden);
    auto* menu = bar()->findChild<QMenu*>(QStringLiteral("tabOverflowMenu"));
    QVERIFY(menu);
    QStringList expected;
    for (FVTitleBarTabItem* tab : bar()->items())
        expected << tab->text();

    // The menu runs its own loop inside the button's press: it is read and its entry clicked
    // from there, by real input, once it shows.
    QStringList listed;
    bool seen = false, clicked = false;
    QTimer poll;
    poll.setInterval(100);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (seen || !menu->isVisible() || !menu->windowHandle() || !menu->windowHandle()->isExposed())
            return;
        seen = true;
        QAction* target = nullptr;
        for (QAction* a : menu->actions()) {
            listed << a->text();
            if (a->text() == hidden->text())
                target = a;
        }
        QGuiApplication::primaryScreen()->grabWindow(0).save(m_shots + QStringLiteral("/overflow-menu.png"));
        if (!target) {
            menu->close();
            return;
        }
        const QPoint p = menu->mapToGlobal(menu->actionGeometry(target).center());
        clicked = QProcess::startDetached(
            "xdotool", {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click", "1"});
    });
    poll.start();
    // Never left open when a step fails.
    QTimer::singleShot(20000, menu, &QMenu::close);
    QVERIFY2(fvXdoClick(more->mapToGlobal(more->rect().center())), "step: clicking the overflow button");
    QTRY_VERIFY2_WITH_TIMEOUT(seen, "step: the overflow menu did not show", 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(!menu->isVisible(), "step: the menu did not close", 25000);
    poll.stop();
    QCOMPARE(listed, expected);
    QVERIFY2(clicked, "step: clicking the hidden document's entry");
    QTRY_COMPARE(static_cast<QWidget*>(m_frame->activeMdiChild()), hidden->window());
    QTRY_VERIFY(hidden->isVisible() && hidden->isCurrent() && laidOut(bar()));
    QVERIFY(m_frame->grab().save(m_shots + QStringLiteral("/hidden-document-chosen.png")));
}

// Resting the pointer on a tab shows the document's whole path.
void TestTabStripUi::tabTellsWholePath()
{
    openUpTo(26);
    if (QTest::currentTestFailed())
        return;
    FVTitleBarTabItem* tab = bar()->currentItem();
    QVERIFY(tab && tab->isVisible());
    const QString path = static_cast<FVChildFrame*>(tab->window())->getTitle(1);
    QVERIFY2(m_paths.contains(path), qPrintable(path));
    QLabel* name = nameOf(tab);
    QVERIFY(name);
    const QPoint at = name->mapToGlobal(name->rect().center());
    // The pointer comes from elsewhere: a move with --sync onto where it already is waits forever.
    QVERIFY(fvXdo({"mousemove", "--sync", QString::number(at.x() + 5), QString::number(at.y())}));
    QVERIFY(fvXdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}));
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 10000);
    QCOMPARE(QToolTip::text(), path);
    QGuiApplication::primaryScreen()->grabWindow(0).save(m_shots + QStringLiteral("/tab-tip.png"));
    QToolTip::hideText();
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestTabStripUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tabstripui.moc"
