// Home and End in the page view of every document window (OFD, PDF, multi-page image, package),
// pressed on the test display with real input (xdotool) after a click into the pages: End shows
// the last page, Home the first, in the continuous layout the windows open in.
#include "FVDocColumnView.h"
#include "FVDocViewScene.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "OpgDocTestUtil.h"
#include "ofdbuilder.h"
#include "xinput.h"

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

void putU16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

void putU32(QByteArray& b, quint32 v)
{
    putU16(b, quint16(v & 0xffff));
    putU16(b, quint16(v >> 16));
}

// A little-endian grey TIFF of `pages` directories of w x h pixels at 100 dpi, uncompressed.
QByteArray tiffPages(int pages, quint32 w, quint32 h)
{
    QByteArray out("II*\0", 4);
    putU32(out, 8);
    const quint16 entries = 12;
    for (int p = 0; p < pages; ++p) {
        const quint32 ifd = quint32(out.size());
        const quint32 resX = ifd + 2 + entries * 12 + 4, resY = resX + 8, pixels = resY + 8;
        putU16(out, entries);
        const auto entry = [&out](quint16 tag, quint16 type, quint32 value) {
            putU16(out, tag);
            putU16(out, type);
            putU32(out, 1);
            putU32(out, value);
        };
        entry(256, 4, w);      // width
        entry(257, 4, h);      // length
        entry(258, 3, 8);      // bits per sample
        entry(259, 3, 1);      // no compression
        entry(262, 3, 1);      // black is zero
        entry(273, 4, pixels); // strip offset
        entry(277, 3, 1);      // samples per pixel
        entry(278, 4, h);      // rows per strip
        entry(279, 4, w * h);  // strip bytes
        entry(282, 5, resX);   // x resolution
        entry(283, 5, resY);   // y resolution
        entry(296, 3, 2);      // inches
        putU32(out, p + 1 < pages ? pixels + w * h : 0);
        for (int i = 0; i < 2; ++i) {
            putU32(out, 100);
            putU32(out, 1);
        }
        out.append(QByteArray(int(w * h), char(60 + 60 * p)));
    }
    return out;
}

bool writePdf(const QString& path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&writer);
    if (!p.isActive())
        return false;
    for (int i = 1; i <= pages; ++i) {
        p.drawText(QPointF(200, 200), QStringLiteral("Page %1").arg(i));
        if (i < pages)
            writer.newPage();
    }
    return p.end();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return !bytes.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The page view of the window, and how it tells its current page.
struct PageView {
    QAbstractScrollArea* view = nullptr;
    std::function<int()> page;
};

PageView pageViewOf(QWidget* window, std::shared_ptr<QSignalSpy>* spy)
{
    if (auto* fixed = qobject_cast<FVFixedChildFrame*>(window))
        return {fixed->getView(), [fixed] { return fixed->getCurPageNo(); }};
    if (auto* column = window->findChild<FVDocColumnView*>())
        return {column, [column] { return column->curPageNo(); }};
    // The image window's view says its page only by its signal; it starts on page 1.
    for (auto* area : window->findChildren<QAbstractScrollArea*>()) {
        if (qstrcmp(area->metaObject()->className(), "ImageViewScene") != 0)
            continue;
        *spy = std::make_shared<QSignalSpy>(area, SIGNAL(currentPageChanged(int)));
        QSignalSpy* s = spy->get();
        return {area, [s] { return s->isEmpty() ? 1 : s->last().at(0).toInt(); }};
    }
    return {};
}

} // namespace

class TestPageKeysUi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void homeAndEnd_data();
    void homeAndEnd();

private:
    QTemporaryDir m_tmp;
};

void TestPageKeysUi::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    qputenv("FV_DATA_DIR", m_tmp.filePath(QStringLiteral("data")).toUtf8());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    OfdBuilder ofd;
    for (int i = 0; i < 3; ++i)
        ofd.addPage(QString());
    QVERIFY(writeFile(m_tmp.filePath(QStringLiteral("three.ofd")), ofd.build()));
    QVERIFY(writePdf(m_tmp.filePath(QStringLiteral("three.pdf")), 3));
    QVERIFY(writeFile(m_tmp.filePath(QStringLiteral("three.tif")), tiffPages(3, 300, 150)));
    QVERIFY(writeFile(m_tmp.filePath(QStringLiteral("three.opg")),
                      OpgDocTest::makePackage(OpgDocTest::ofdComponent(QStringLiteral("c")),
                                              {{QStringLiteral("Component/c.ofd"), OpgDocTest::makeOfd(3)}})));
}

void TestPageKeysUi::homeAndEnd_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("OFD") << "three.ofd";
    QTest::newRow("PDF") << "three.pdf";
    QTest::newRow("image") << "three.tif";
    QTest::newRow("package") << "three.opg";
}

void TestPageKeysUi::homeAndEnd()
{
    QFETCH(QString, file);
    FVFrame frame(nullptr, false);
    frame.setGeometry(QRect(40, 40, 1200, 860));
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY2(frame.openFileByPath(m_tmp.filePath(file)), qPrintable(file));
    QWidget* window = frame.activeMdiChild();
    QVERIFY(window);
    std::shared_ptr<QSignalSpy> spy;
    const PageView pv = pageViewOf(window, &spy);
    QVERIFY2(pv.view, "no page view in the window");
    QTRY_VERIFY(pv.view->isVisible());
    frame.raise();
    frame.activateWindow();
    fvXRun("xdotool", {"windowfocus", "--sync", QString::number(frame.winId())});
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    if (auto* fixed = qobject_cast<FVFixedChildFrame*>(window))
        QTRY_VERIFY_WITH_TIMEOUT(!fixed->getView()->isRendering(), 30000);
    // Away first: a move to where the pointer already is never reports its arrival.
    QVERIFY(fvXdo({"mousemove", "0", "0"}));
    QVERIFY(fvXdoClick(pv.view->mapToGlobal(pv.view->rect().center())));
    QTRY_VERIFY(pv.view->hasFocus() || pv.view->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(pv.page(), 1);
    QVERIFY(fvXdo({"key", "--clearmodifiers", "End"}));
    QTRY_COMPARE_WITH_TIMEOUT(pv.page(), 3, 5000);
    QVERIFY(fvXdo({"key", "--clearmodifiers", "Home"}));
    QTRY_COMPARE_WITH_TIMEOUT(pv.page(), 1, 5000);
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestPageKeysUi test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pagekeysui.moc"
