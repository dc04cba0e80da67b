/*
 * Checks the message box when it is answered by a script, by service mode and by real clicks. The
 * static calls and doModel() return the answer directly; a modal box made visible returns at once
 * and reports later through accepted() or rejected(). After the answer, getStandardButtons() gives
 * the button chosen and no longer the buttons offered. The answer queue, the records and service
 * mode are shared by the whole process, so init() sets them back before each test and cleanup()
 * checks that no queued answer was left unused.
 */
#include "FVMessageBox.h"
#include "FVTestSeams.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using FVTestSeams::MessageBoxRecord;

// Receives the non-blocking box's signals the way a window slot does.
class CloseReader : public QObject
{
    Q_OBJECT
public:
    // Stays -1 until a signal is read, which keeps "nothing yet" apart from 0, the value of a box
    // closed without a button.
    int button = -1;
    QString signal;
public slots:
    void onAccepted() { read(QStringLiteral("accepted")); }
    void onRejected() { read(QStringLiteral("rejected")); }

private:
    // Reads the answer inside the slot, because sender() is valid only there and a box with
    // WA_DeleteOnClose may be gone soon after.
    void read(const QString& s)
    {
        signal = s;
        if (auto* box = qobject_cast<FVMessageBox*>(sender()))
            button = box->getStandardButtons();
    }
};

class TstFVMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        FVTestSeams::reset();
        FVMessageBox::setServiceMode(false);
    }
    void cleanup()
    {
        // A failing compare returns here and skips the next line; init() also turns service mode
        // off, so the next test still starts in normal mode.
        QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
        FVMessageBox::setServiceMode(false);
    }

    void informationRecordsAndAnswers()
    {
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
        const int r = FVMessageBox::information(nullptr, QStringLiteral("提示"),
                                                QStringLiteral("没有找到对应的签章插件！"),
                                                FVMessageBox::Yes | FVMessageBox::No, FVMessageBox::Information);
        QCOMPARE(r, int(FVMessageBox::Yes));
        const QList<MessageBoxRecord> boxes = FVTestSeams::messageBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("提示"));
        QCOMPARE(boxes[0].text, QStringLiteral("没有找到对应的签章插件！"));
        // The record keeps the buttons offered and the answer apart, whereas the box itself has
        // one getter for both.
        QCOMPARE(boxes[0].buttons, int(FVMessageBox::Yes | FVMessageBox::No));
        QCOMPARE(boxes[0].answer, int(FVMessageBox::Yes));
        QVERIFY(!boxes[0].withRemember);
    }

    void answersAreFifo()
    {
        // The enum values must stay equal to the numbers callers use: Ok comes back as 0x400,
        // which is 1024, and No as 0x10000.
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::No);
        // Literal numbers as callers write them.
        QCOMPARE(FVMessageBox::information(nullptr, QStringLiteral("错误"), QStringLiteral("a"), 1024, 1), 0x400);
        QCOMPARE(FVMessageBox::information(nullptr, QStringLiteral("提示"), QStringLiteral("b"),
                                           0x4000 | 0x10000, 1),
                 0x10000);
        QCOMPARE(FVTestSeams::messageBoxes().size(), 2);
        QCOMPARE(FVTestSeams::messageBoxes()[0].title, QStringLiteral("错误"));
        QCOMPARE(FVTestSeams::messageBoxes()[1].text, QStringLiteral("b"));
    }

    void answerNotOfferedClosesWithoutButton()
    {
        // The default buttons do not include Yes, so the call warns and returns 0, as if closed
        // without a button. The answer is still used up, or cleanup() would fail.
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not offered"));
        QCOMPARE(FVMessageBox::information(nullptr, QStringLiteral("提示"), QStringLiteral("x")), 0);
    }

    void instanceSignals_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("accepted");
        // Ok and Yes end in accepted(); No, Cancel and closing without a button, answer 0, end in
        // rejected(). The caller has to read the answer to tell No from Cancel.
        QTest::newRow("ok") << int(FVMessageBox::Ok) << int(FVMessageBox::Ok) << true;
        QTest::newRow("yes") << int(FVMessageBox::Yes | FVMessageBox::No | FVMessageBox::Cancel)
                             << int(FVMessageBox::Yes) << true;
        QTest::newRow("no") << int(FVMessageBox::Yes | FVMessageBox::No | FVMessageBox::Cancel)
                            << int(FVMessageBox::No) << false;
        QTest::newRow("cancel") << int(FVMessageBox::Yes | FVMessageBox::No | FVMessageBox::Cancel)
                                << int(FVMessageBox::Cancel) << false;
        QTest::newRow("close box") << int(FVMessageBox::Ok | FVMessageBox::Cancel) << 0 << false;
    }
    void instanceSignals()
    {
        QFETCH(int, buttons);
        QFETCH(int, answer);
        QFETCH(bool, accepted);
        FVMessageBox box(nullptr);
        box.setStandardButtons(FVMessageBox::StandardButtons(QFlag(buttons)));
        // The texts are set in every row, even where Yes and No are not offered, and buttonText()
        // must give 保存 back there too. Cancel is never set, so it shows its default.
        box.setButtonText(FVMessageBox::Yes, QStringLiteral("保存"));
        box.setButtonText(FVMessageBox::No, QStringLiteral("不保存"));
        box.setText(QStringLiteral("提示"), QStringLiteral("是否保存对文档的修改？"));
        box.setIcon(FVMessageBox::Information);
        QSignalSpy acc(&box, &FVMessageBox::accepted);
        QSignalSpy rej(&box, &FVMessageBox::rejected);
        FVTestSeams::queueMessageBoxAnswer(answer);
        QCOMPARE(box.doModel(), answer);
        // The same getter that held the offered set before doModel() now holds only the answer, so
        // the offered buttons have to be read or kept before the box runs.
        QCOMPARE(box.getStandardButtons(), answer);
        QCOMPARE(acc.count(), accepted ? 1 : 0);
        QCOMPARE(rej.count(), accepted ? 0 : 1);
        QCOMPARE(FVTestSeams::lastMessageBox().answer, answer);
        QCOMPARE(box.buttonText(FVMessageBox::Yes), QStringLiteral("保存"));
        QCOMPARE(box.buttonText(FVMessageBox::Cancel), QStringLiteral("取消"));
    }

    void nonBlockingRoad_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("signal");
        QTest::newRow("yes") << int(FVMessageBox::Yes) << "accepted";
        QTest::newRow("no") << int(FVMessageBox::No) << "rejected";
        QTest::newRow("cancel") << int(FVMessageBox::Cancel) << "rejected";
    }
    void nonBlockingRoad()
    {
        QFETCH(int, answer);
        QFETCH(QString, signal);
        CloseReader reader;
        // Made on the heap because WA_DeleteOnClose deletes the box when it closes; the QPointer
        // shows when that has happened.
        QPointer<FVMessageBox> box = new FVMessageBox(nullptr);
        box->setStandardButtons(FVMessageBox::Yes | FVMessageBox::No | FVMessageBox::Cancel);
        box->setText(QStringLiteral("提示"), QStringLiteral("文档已修改，是否保存？"));
        connect(box, &FVMessageBox::accepted, &reader, &CloseReader::onAccepted);
        connect(box, &FVMessageBox::rejected, &reader, &CloseReader::onRejected);
        box->setModal(true);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Has to be queued before setVisible(true). With no answer waiting, the box would really
        // open and wait for a click, as in realButtonsAnswer().
        FVTestSeams::queueMessageBoxAnswer(answer);
        box->setVisible(true);
        // Non-blocking: nothing answered yet, and nothing on screen.
        QCOMPARE(reader.button, -1);
        QVERIFY(!box->isVisible());
        // Polling runs the event loop, and only then is the answer delivered. The signals must
        // already be connected when the box is made visible.
        QTRY_COMPARE(reader.signal, signal);
        QCOMPARE(reader.button, answer);
        QTRY_VERIFY(box.isNull()); // WA_DeleteOnClose took effect
        // The box is deleted by now, so the record has to hold its own copy of the text.
        QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("文档已修改，是否保存？"));
    }

    void realButtonsAnswer_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("yes") << int(FVMessageBox::Yes) << true;
        QTest::newRow("no") << int(FVMessageBox::No) << false;
    }
    void realButtonsAnswer()
    {
        // No queued answer: the box is really shown and answers a click.
        QFETCH(int, button);
        QFETCH(bool, accepted);
        FVMessageBox box(nullptr);
        box.setStandardButtons(FVMessageBox::Yes | FVMessageBox::No);
        box.setButtonText(FVMessageBox::Yes, QStringLiteral("确认"));
        QSignalSpy acc(&box, &FVMessageBox::accepted);
        box.setModal(true);
        box.setVisible(true);
        QVERIFY(box.isVisible());
        // The buttons are told apart by their order among the box's children, Yes first and No
        // second; the two text checks confirm that order before index 0 or 1 is clicked.
        QList<QPushButton*> buttons = box.findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0]->text(), QStringLiteral("确认"));
        QCOMPARE(buttons[1]->text(), QStringLiteral("否"));
        QTest::mouseClick(buttons[button == FVMessageBox::Yes ? 0 : 1], Qt::LeftButton);
        QCOMPARE(box.getStandardButtons(), button);
        QCOMPARE(acc.count(), accepted ? 1 : 0);
        QVERIFY(!box.isVisible());
        // The box is used a second time, and reject() must give 0 and not the button clicked the
        // first time.
        box.setVisible(true);
        box.reject(); // the close box
        QCOMPARE(box.getStandardButtons(), 0);
        // Each showing adds a record, also when a user and not a script gives the answer.
        QCOMPARE(FVTestSeams::messageBoxes().size(), 2);
    }

    void serviceMode_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("answer");
        // The rows fix which button service mode picks: Ok before Cancel, No before Yes and
        // Cancel, and Cancel before Yes. Yes is given only when it stands alone, and a box with no
        // buttons counts as having Ok.
        QTest::newRow("ok") << int(FVMessageBox::Ok) << int(FVMessageBox::Ok);
        QTest::newRow("ok cancel") << int(FVMessageBox::Ok | FVMessageBox::Cancel) << int(FVMessageBox::Ok);
        QTest::newRow("yes no") << int(FVMessageBox::Yes | FVMessageBox::No) << int(FVMessageBox::No);
        QTest::newRow("yes no cancel") << int(FVMessageBox::Yes | FVMessageBox::No | FVMessageBox::Cancel)
                                       << int(FVMessageBox::No);
        QTest::newRow("yes cancel") << int(FVMessageBox::Yes | FVMessageBox::Cancel) << int(FVMessageBox::Cancel);
        QTest::newRow("yes") << int(FVMessageBox::Yes) << int(FVMessageBox::Yes);
        QTest::newRow("none") << 0 << int(FVMessageBox::Ok);
    }
    void serviceMode()
    {
        QFETCH(int, buttons);
        QFETCH(int, answer);
        // No answer is queued, so without service mode this call would open a box and wait.
        FVMessageBox::setServiceMode(true);
        QCOMPARE(FVMessageBox::information(nullptr, QStringLiteral("提示"), QStringLiteral("打印失败"), buttons, 1),
                 answer);
        const MessageBoxRecord rec = FVTestSeams::lastMessageBox();
        QCOMPARE(rec.text, QStringLiteral("打印失败"));
        QCOMPARE(rec.answer, answer);
        QVERIFY(rec.serviceMode);
    }

    void serviceModeNonBlocking()
    {
        // Service mode has to be on before the box is made visible. The choice follows the same
        // order as in serviceMode(), so Yes and No give No and therefore rejected(), and this too
        // arrives only once events run.
        FVMessageBox::setServiceMode(true);
        FVMessageBox box(nullptr);
        box.setStandardButtons(FVMessageBox::Yes | FVMessageBox::No);
        QSignalSpy rej(&box, &FVMessageBox::rejected);
        box.setModal(true);
        box.setVisible(true);
        QVERIFY(!box.isVisible());
        QTRY_COMPARE(rej.count(), 1);
        QCOMPARE(box.getStandardButtons(), int(FVMessageBox::No));
    }

    void remember_data()
    {
        QTest::addColumn<bool>("initial");
        QTest::addColumn<int>("scripted");
        QTest::addColumn<bool>("expected");
        // The middle value scripts the check box: 1 checks it, 0 unchecks it and -1 leaves it as
        // the caller's flag set it.
        QTest::newRow("checked by user") << false << 1 << true;
        QTest::newRow("unchecked by user") << true << 0 << false;
        QTest::newRow("left as it was") << true << -1 << true;
    }
    void remember()
    {
        QFETCH(bool, initial);
        QFETCH(int, scripted);
        QFETCH(bool, expected);
        // The flag goes in as the first state of the check box and comes back with the final one,
        // so it must be a variable and is compared after the call.
        bool flag = initial;
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes, scripted);
        const int r = FVMessageBox::informationByRemember(
            nullptr, QStringLiteral("提示"), QStringLiteral("没有找到匹配签名插件，是否用默认签名插件进行处理？"), flag,
            FVMessageBox::Yes | FVMessageBox::No, FVMessageBox::Information);
        QCOMPARE(r, int(FVMessageBox::Yes));
        QCOMPARE(flag, expected);
        const MessageBoxRecord rec = FVTestSeams::lastMessageBox();
        QVERIFY(rec.withRemember);
        QCOMPARE(rec.remember, expected);
    }

    // A text of several wrapped lines is shown whole, in every kind of box the kit makes.
    void wholeTextShown_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<int>("icon");
        QTest::newRow("ok") << int(FVMessageBox::Ok) << false << int(FVMessageBox::Information);
        QTest::newRow("yes no") << int(FVMessageBox::Yes | FVMessageBox::No) << false << int(FVMessageBox::Information);
        QTest::newRow("with remember") << int(FVMessageBox::Yes | FVMessageBox::No) << true
                                       << int(FVMessageBox::Information);
        // The rows vary what shares the box with the text: the number of buttons, the check box
        // and the icon, where 0 means none.
        QTest::newRow("three buttons, no icon") << int(FVMessageBox::Yes | FVMessageBox::No | FVMessageBox::Cancel)
                                                << false << 0;
    }
    void wholeTextShown()
    {
        QFETCH(int, buttons);
        QFETCH(bool, remember);
        QFETCH(int, icon);
        FVMessageBox box(nullptr);
        box.setStandardButtons(FVMessageBox::StandardButtons(QFlag(buttons)));
        box.setIcon(FVMessageBox::Icons(QFlag(icon)));
        box.setRememberVisible(remember);
        box.setText(QStringLiteral("提示"),
                    QStringLiteral("您选择了“撤销签章”，该操作将使文档不再受数字签名保护且无法回退，是否进行该操作？"
                                   "撤销后请重新保存文档，其他已打开此文档的窗口不会随之更新。"));
        // Nothing is queued, so the box is really laid out and shown; the sizes below mean nothing
        // until it is exposed.
        box.setVisible(true);
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto* label = box.findChild<QLabel*>(QStringLiteral("FVMessageBoxText"));
        QVERIFY(label);
        // The height the wrapped text needs at the width the label was actually given.
        const int needed = label->heightForWidth(label->width());
        // Makes sure the text does wrap to three lines or more: with a line spacing of 16 pixels,
        // at least 48 are needed. A text on one line would fit anywhere and prove nothing.
        QVERIFY2(needed >= 3 * label->fontMetrics().lineSpacing(), qPrintable(QString::number(needed)));
        QVERIFY2(label->height() >= needed,
                 qPrintable(QStringLiteral("%1 of %2 pixels shown").arg(label->height()).arg(needed)));
        // A label may be tall enough and still run past the edge of the box, so its rectangle is
        // moved into the box's coordinates and checked against the box as well.
        const QRect inBox(label->mapTo(&box, QPoint(0, 0)), label->size());
        QVERIFY(box.rect().contains(inBox));
        box.reject();
    }
};

QTEST_MAIN(TstFVMessageBox)
#include "tst_fvmessagebox.moc"
