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
        // The editor over a page is sized to its text, smaller than a text box usually goes.
        auto smallest = [](QTextEdit* e) {
            QGraphicsScene scene;
            e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            e->setStyleSheet(QStringLiteral("QTextEdit{background:transparent;border:1px solid gray;}"));
            QGraphicsProxyWidget* proxy = scene.addWidget(e);
            proxy->resize(1, 1);
            return proxy->size();
        };
        const QSizeF ours = smallest(new FVTextEdit), plain = smallest(new QTextEdit);
        QVERIFY2(ours.width() < plain.width() && ours.height() < plain.height(),
                 qPrintable(QStringLiteral("%1x%2 vs %3x%4").arg(ours.width()).arg(ours.height())
                                .arg(plain.width()).arg(plain.height())));
        QVERIFY(ours.width() <= 20);
    }
};

QTEST_MAIN(TestTextEdit)
#include "tst_ofdtextedit.moc"
