// The in-place text editor widget: what a user typing over a page relies on.
#include "FVTextEdit.h"

#include <QComboBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QtTest>

class TestTextEdit : public QObject
{
    Q_OBJECT

private slots:
    void tabTypesFourSpaces_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("anchor"); // selection from here to the end; -1: cursor at the end
        QTest::addColumn<QString>("typed");
        QTest::newRow("at the end") << "ab" << -1 << "ab    ";
        QTest::newRow("over a selection") << "abcd" << 1 << "a    ";
        QTest::newRow("empty editor") << "" << -1 << "    ";
    }

    void tabTypesFourSpaces()
    {
        QFETCH(QString, start);
        QFETCH(int, anchor);
        QFETCH(QString, typed);
        QWidget w;
        auto* lay = new QHBoxLayout(&w);
        auto* edit = new FVTextEdit(&w);
        auto* next = new QComboBox(&w);
        lay->addWidget(edit);
        lay->addWidget(next);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        edit->setPlainText(start);
        edit->setFocus();
        QTextCursor c = edit->textCursor();
        c.movePosition(QTextCursor::End);
        if (anchor >= 0) {
            c.setPosition(anchor);
            c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        }
        edit->setTextCursor(c);
        QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(edit->toPlainText(), typed);
        QVERIFY(!edit->toPlainText().contains(QLatin1Char('\t')));
        QVERIFY(edit->hasFocus()); // the key never moves the focus
    }

    void selectionStaysLitWhileTheRibbonHasFocus()
    {
        QWidget w;
        auto* lay = new QHBoxLayout(&w);
        auto* edit = new FVTextEdit(&w);
        auto* ribbonCombo = new QComboBox(&w);
        lay->addWidget(edit);
        lay->addWidget(ribbonCombo);
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Active, QPalette::Highlight, QColor(255, 0, 0));
        pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0, 255, 0));
        edit->setPalette(pal);
        edit->setPlainText(QStringLiteral("MMMMMMMM"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        edit->setFocus();
        edit->selectAll();
        ribbonCombo->setFocus();
        QTRY_VERIFY(ribbonCombo->hasFocus());
        const QImage shot = edit->viewport()->grab().toImage();
        int active = 0, inactive = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                active += p == qRgb(255, 0, 0);
                inactive += p == qRgb(0, 255, 0);
            }
        QVERIFY2(active > 0 && inactive == 0, qPrintable(QStringLiteral("%1 lit, %2 dimmed").arg(active).arg(inactive)));
    }

    void fitsBelowAScrollAreasMinimum()
    {
        // The editor over a page is sized to its text: an empty one is 14 pixels wide.
        QGraphicsScene scene;
        QGraphicsProxyWidget* proxy = scene.addWidget(new FVTextEdit);
        proxy->widget()->setContentsMargins(0, 0, 0, 0);
        static_cast<FVTextEdit*>(proxy->widget())->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        static_cast<FVTextEdit*>(proxy->widget())->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        proxy->resize(14, 20);
        QCOMPARE(proxy->size(), QSizeF(14, 20));
    }
};

QTEST_MAIN(TestTextEdit)
#include "tst_ofdtextedit.moc"
