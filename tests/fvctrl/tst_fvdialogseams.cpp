/*
 * Checks the kit's dialogs, pickers, menus and status bar without a user. Where a call would wait
 * for one, the test queues the answer in FVTestSeams first, makes the call as a window would, and
 * then reads back both the result and what the seams recorded. Queues and records are shared by
 * the whole process, so init() resets them before each test. A slot ending in _data supplies the
 * rows for the slot it is named after, and tests that need real files or folders make them in
 * temporary directories.
 */
#include "FVDialog.h"
#include "FVFileDialog.h"
#include "FVMessageBox.h"
#include "FVStatusBar.h"
#include "FVTestSeams.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

// A dialog that, like the suite's, takes its field's value on accept.
class NameDialog : public FVDialog
{
public:
    explicit NameDialog(QWidget* parent)
        : FVDialog(parent)
    {
        // The title is also what FVTestSeams::dialogs() records, so doModelScripted() compares
        // against this text.
        setWindowTitle(QStringLiteral("重命名"));
        edit = new QLineEdit;
        setCentralWidget(edit);
    }
    // The text is copied before the base call, so name is already set when accepted() is emitted
    // and doModel() returns. A rejected dialog never comes here and leaves name empty.
    void accept() override
    {
        name = edit->text();
        FVDialog::accept();
    }
    QLineEdit* edit;
    QString name;
};

class TstFVDialogSeams : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each slot and again before each data row, so counts such as one
    // picker or one dialog are per row.
    void init() { FVTestSeams::reset(); }

    void dialogTitleAndCentral()
    {
        FVDialog dlg(nullptr);
        QVERIFY(dlg.windowFlags() & Qt::FramelessWindowHint);
        dlg.setWindowTitle(QStringLiteral("导出"));
        // The window is frameless, so the title has to appear in a label of the dialog's own. It
        // is found by object name, which therefore has to stay as it is.
        auto* title = dlg.titleBar()->findChild<QLabel*>(QStringLiteral("FVDialogTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("导出"));
        // A QPointer turns null when its widget is destroyed. No events run between the second
        // setCentralWidget() and the check, so the old content must be deleted at once; a
        // deleteLater() would fail here.
        QPointer<QWidget> first = new QWidget;
        dlg.setCentralWidget(first);
        QCOMPARE(first->parentWidget(), &dlg);
        dlg.setCentralWidget(new QWidget);
        QVERIFY(first.isNull()); // the dialog owns and replaces its content
    }

    // The frameless dialog shows its edge all round, over a white page as anywhere, and its
    // title bar and content start inside it.
    void dialogShowsItsEdge()
    {
        FVDialog dlg(nullptr);
        dlg.setWindowTitle(QStringLiteral("链接"));
        auto* body = new QWidget;
        body->setStyleSheet(QStringLiteral("background:#ffffff;"));
        dlg.setCentralWidget(body);
        dlg.setFixedSize(240, 160);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // RGB32 pixels read back with full alpha, as QColor::rgb() does, so pixel and edge colour
        // can be compared as whole values.
        const QImage shot = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb edge = FVDialog::edgeColor().rgb();
        // Counts wrong pixels on all four sides and compares once at the end. The corners are
        // visited twice, which does not matter since only zero passes.
        int off = 0;
        for (int x = 0; x < shot.width(); ++x)
            off += (shot.pixel(x, 0) != edge) + (shot.pixel(x, shot.height() - 1) != edge);
        for (int y = 0; y < shot.height(); ++y)
            off += (shot.pixel(0, y) != edge) + (shot.pixel(shot.width() - 1, y) != edge);
        QCOMPARE(off, 0);
        // The edge is one pixel wide, so the title bar starts at (1, 1) and not at the window's
        // corner.
        QCOMPARE(dlg.titleBar()->geometry().topLeft(), QPoint(1, 1));
        // In a shot 160 pixels high this is row 157, two above the edge in row 159, so it falls on
        // the white body.
        QCOMPARE(QColor(shot.pixel(shot.width() / 2, shot.height() - 3)), QColor(Qt::white));
    }

    void doModelScripted_data()
    {
        QTest::addColumn<int>("queued");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("name");
        QTest::newRow("accepted") << 1 << 1 << QStringLiteral("新名称");
        QTest::newRow("rejected") << 0 << 0 << QString();
    }
    void doModelScripted()
    {
        QFETCH(int, queued);
        QFETCH(int, result);
        QFETCH(QString, name);
        NameDialog dlg(nullptr);
        QSignalSpy acc(&dlg, &QDialog::accepted);
        // The hook gets the dialog while doModel() runs, before the queued result closes it. It
        // types the name in both rows, so the empty name of the rejected row shows that only
        // accept() takes the field's value. NameDialog has no Q_OBJECT, hence dynamic_cast and not
        // qobject_cast.
        FVTestSeams::setDialogHook([](FVDialog* d) {
            if (auto* nd = dynamic_cast<NameDialog*>(d))
                nd->edit->setText(QStringLiteral("新名称"));
        });
        FVTestSeams::queueDialogResult(queued);
        QCOMPARE(dlg.doModel(), result);
        QCOMPARE(dlg.name, name);
        // The result is 1 or 0, so it doubles as the number of accepted() signals expected.
        QCOMPARE(acc.count(), result);
        QCOMPARE(FVTestSeams::dialogs(), QStringList{QStringLiteral("重命名")});
        QCOMPARE(FVTestSeams::pendingDialogResults(), 0);
    }

    void filePickers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<QStringList>("expected");
        const QStringList two{QStringLiteral("/tmp/a.ofd"), QStringLiteral("/tmp/b.ofd")};
        QTest::newRow("open") << int(FVTestSeams::OpenFile) << QStringList{two.first()} << QStringList{two.first()};
        QTest::newRow("open cancelled") << int(FVTestSeams::OpenFile) << QStringList() << QStringList();
        QTest::newRow("open many") << int(FVTestSeams::OpenFiles) << two << two;
        QTest::newRow("open many cancelled") << int(FVTestSeams::OpenFiles) << QStringList() << QStringList();
        // The folder does not exist, so there is no file to ask about replacing, and the name
        // already has the filter's suffix, so it comes back unchanged.
        QTest::newRow("save") << int(FVTestSeams::SaveFile) << QStringList{QStringLiteral("/nowhere/out.ofd")}
                              << QStringList{QStringLiteral("/nowhere/out.ofd")};
        QTest::newRow("save cancelled") << int(FVTestSeams::SaveFile) << QStringList() << QStringList();
    }
    void filePickers()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, queued);
        QFETCH(QStringList, expected);
        // One call queues the answer for one picker: a list of names, or an empty list for a
        // cancel.
        FVTestSeams::queueFileAnswers(queued);
        const QString filter = QStringLiteral("OFD文件(*.ofd)");
        QStringList got;
        switch (kind) {
        case FVTestSeams::OpenFile:
            got << getOpenFileName(nullptr, "打开文件", QStringLiteral("/tmp"), filter, nullptr);
            break;
        case FVTestSeams::OpenFiles:
            got = getOpenFileNames(nullptr, "打开文件", QStringLiteral("/tmp"), filter, nullptr);
            break;
        case FVTestSeams::SaveFile:
            got << getSaveFileName(nullptr, QStringLiteral("打开文件"), QStringLiteral("/tmp"), filter, nullptr);
            break;
        }
        // A cancelled single-file picker returns an empty string, which the switch has appended to
        // the list. Dropping it lets all the cancelled rows compare with an empty list.
        got.removeAll(QString());
        QCOMPARE(got, expected);
        const auto rec = FVTestSeams::filePickers();
        QCOMPARE(rec.size(), 1);
        QCOMPARE(int(rec[0].kind), kind);
        QCOMPARE(rec[0].title, QStringLiteral("打开文件")); // the C string is UTF-8
        QCOMPARE(rec[0].dir, QStringLiteral("/tmp"));
        QCOMPARE(rec[0].filter, filter);
    }

    // A name that does not end in one of the filter's suffixes gets the chosen format's; a
    // suffix of the filter's, or a filter for any file, keeps the name as typed.
    void saveSuffix_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("expected");
        QTest::newRow("package") << "/tmp/pack" << "封装包(*.opg)" << "" << "/tmp/pack.opg";
        QTest::newRow("has it") << "/tmp/pack.OPG" << "封装包(*.opg)" << "" << "/tmp/pack.OPG";
        // Text after a dot counts as a suffix only if the filter has it. "2024" is not in the
        // filter, so it belongs to the name and .ofd is added after it.
        QTest::newRow("other suffix") << "/tmp/合同.2024" << "OFD版式文档(*.ofd)" << "" << "/tmp/合同.2024.ofd";
        QTest::newRow("dotted name") << "/tmp/minutes.v2" << "封装包(*.opg)" << "" << "/tmp/minutes.v2.opg";
        QTest::newRow("dotted Chinese name") << "/tmp/报告v1.2" << "封装包(*.opg)" << "" << "/tmp/报告v1.2.opg";
        QTest::newRow("trailing dot") << "/tmp/pack." << "封装包(*.opg)" << "" << "/tmp/pack.opg";
        QTest::newRow("another entry's suffix")
            << "/tmp/out.pdf" << "OFD(*.ofd);;PDF(*.pdf)" << "OFD(*.ofd)" << "/tmp/out.pdf";
        // The name is nothing but a dot and the suffix, so it counts as a name without one and
        // gets .ofd added.
        QTest::newRow("hidden name") << "/tmp/.ofd" << "OFD版式文档(*.ofd)" << "" << "/tmp/.ofd.ofd";
        QTest::newRow("dotted folder") << "/tmp/a.b/合同" << "OFD版式文档(*.ofd)" << "" << "/tmp/a.b/合同.ofd";
        // The chosen entry decides which suffix is added. With none chosen, as in the next row,
        // the first entry of the filter does.
        QTest::newRow("chosen entry") << "/tmp/out" << "OFD(*.ofd);;PDF(*.pdf)" << "PDF(*.pdf)" << "/tmp/out.pdf";
        QTest::newRow("first entry") << "/tmp/out" << "OFD(*.ofd);;PDF(*.pdf)" << "" << "/tmp/out.ofd";
        // An entry with several patterns adds its first one, here .jpg, but accepts the others as
        // typed, whatever their case.
        QTest::newRow("two suffixes") << "/tmp/p" << "图片(*.jpg *.jpeg)" << "" << "/tmp/p.jpg";
        QTest::newRow("the second suffix") << "/tmp/p.JPEG" << "图片(*.jpg *.jpeg)" << "" << "/tmp/p.JPEG";
        QTest::newRow("any file") << "/tmp/out" << "所有文件 (*)" << "" << "/tmp/out";
        QTest::newRow("no filter") << "/tmp/out" << "" << "" << "/tmp/out";
    }
    void saveSuffix()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, selected);
        QFETCH(QString, expected);
        // In a folder of the test's own: nothing there asks to be replaced.
        QTemporaryDir dir;
        const QString here = dir.path() + QLatin1Char('/');
        // The rows are written with /tmp/ because the temporary folder is not known when they are
        // made. Both strings get the same change, so the comparison still holds; replace() does
        // not search the text it has put in, so a temporary folder that is itself under /tmp does
        // no harm.
        typed.replace(QStringLiteral("/tmp/"), here);
        expected.replace(QStringLiteral("/tmp/"), here);
        FVTestSeams::queueFileAnswers({typed});
        QString chosen = selected;
        QCOMPARE(getSaveFileName(nullptr, QStringLiteral("另存为"), dir.path(), filter, &chosen), expected);
        // The seam records the name after the suffix was added, not the one that was typed.
        QCOMPARE(FVTestSeams::filePickers().value(0).answer, QStringList{expected});
        QVERIFY(FVTestSeams::messageBoxes().isEmpty());
    }

    // A file already there, named with or without its suffix, is replaced only after "是";
    // "否" brings the picker back with the name chosen, for another one or a cancel.
    void saveAsksBeforeReplacing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("then"); // the picker's answer when it comes back; empty: cancelled
        QTest::addColumn<QString>("got");  // "existing", "then" or empty
        QTest::newRow("pack, 否, cancelled") << "pack" << int(FVMessageBox::No) << "" << "";
        QTest::newRow("pack, 是") << "pack" << int(FVMessageBox::Yes) << "" << "existing";
        QTest::newRow("pack.opg, 否, cancelled") << "pack.opg" << int(FVMessageBox::No) << "" << "";
        QTest::newRow("pack.opg, 是") << "pack.opg" << int(FVMessageBox::Yes) << "" << "existing";
        // Traced through: "pack" becomes pack.opg, which exists; 否 brings the picker back; "other"
        // becomes other.opg, which is free, so it is returned without a second question.
        QTest::newRow("pack, 否, another name") << "pack" << int(FVMessageBox::No) << "other" << "then";
    }
    void saveAsksBeforeReplacing()
    {
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(QString, then);
        QFETCH(QString, got);
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("pack.opg"));
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("older") == 5);
        f.close();
        FVTestSeams::queueFileAnswers({dir.filePath(typed)});
        FVTestSeams::queueMessageBoxAnswer(answer);
        // With nothing queued for it, the second picker ends as a cancel and the result is empty.
        if (!then.isEmpty())
            FVTestSeams::queueFileAnswers({dir.filePath(then)});
        const QString chosen =
            getSaveFileName(nullptr, QStringLiteral("另存为"), dir.path(), QStringLiteral("封装包(*.opg)"));
        QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
        QVERIFY2(FVTestSeams::lastMessageBox().text.contains(QStringLiteral("是否替换")),
                 qPrintable(FVTestSeams::lastMessageBox().text));
        const bool kept = got == QLatin1String("existing");
        // The column got holds a word and not a path, since the temporary folder differs for each
        // row; here it is turned into the path expected.
        QCOMPARE(chosen, kept ? existing : got == QLatin1String("then") ? dir.filePath(then + ".opg") : QString());
        const QList<FVTestSeams::FilePickerRecord> pickers = FVTestSeams::filePickers();
        QCOMPARE(pickers.size(), kept ? 1 : 2);
        // The returning picker starts from the full name with its suffix, even in the rows where
        // only "pack" was typed.
        if (!kept)
            QCOMPARE(pickers[1].dir, existing);
        // A 是 is remembered for that path until it is asked for, and the first call uses it up. So
        // these two checks depend on their order, and a caller may ask only once for each save.
        QCOMPARE(FVReplaceAgreed(existing), kept);
        QVERIFY(!FVReplaceAgreed(existing)); // once
        QCOMPARE(FVTestSeams::pendingFileAnswers(), 0);
    }

    // A save or folder picker headed for a private place starts in the fallback folder (home
    // without one), a save picker with the same name; a place chosen there is refused with words
    // and the picker comes back.
    void privatePlaces_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("fallback");
        QTest::newRow("save, fallback folder") << int(FVTestSeams::SaveFile) << true;
        QTest::newRow("save, no fallback: home") << int(FVTestSeams::SaveFile) << false;
        QTest::newRow("folder, fallback folder") << int(FVTestSeams::Folder) << true;
    }
    void privatePlaces()
    {
        QFETCH(int, kind);
        QFETCH(bool, fallback);
        // The folder scratch plays the private place, and mine an ordinary one that holds both the
        // fallback folder and the final choice.
        QTemporaryDir scratch, mine;
        const QString own = mine.filePath(QStringLiteral("own"));
        QVERIFY(QDir().mkpath(own));
        FVAddPrivatePath(scratch.path());
        const QString folder = fallback ? mine.path() : QDir::homePath();
        // The lambda refers to a local, so the fallback has to be taken away again before this
        // slot returns.
        if (fallback)
            FVSetPickerFallbackFolder([&mine] { return mine.path(); });
        const bool save = kind == FVTestSeams::SaveFile;
        const QString inside = scratch.filePath(save ? QStringLiteral("a.txt") : QStringLiteral("sub"));
        QVERIFY(QDir().mkpath(scratch.filePath(QStringLiteral("sub"))));
        // The first answer lies in the private place and is refused, the Ok closes the message
        // about it, and the next answer, outside, is taken.
        FVTestSeams::queueFileAnswers({inside});
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
        FVTestSeams::queueFileAnswers({save ? own + QStringLiteral("/a.txt") : own});
        const QString chosen = save ? getSaveFileName(nullptr, QStringLiteral("导出"), inside, QStringLiteral("文件(*.txt)"))
                                    : getExistingDirectory(nullptr, QStringLiteral("保存路径"), scratch.path());
        // Both settings outlive the slot, so they are undone before the checks: a failing QCOMPARE
        // returns at once and would leave them set for the rows that follow.
        FVSetPickerFallbackFolder(nullptr);
        FVRemovePrivatePath(scratch.path());
        QCOMPARE(chosen, save ? own + QStringLiteral("/a.txt") : own);
        const QList<FVTestSeams::FilePickerRecord> pickers = FVTestSeams::filePickers();
        QCOMPARE(pickers.size(), 2);
        // Only the folder is exchanged for a save picker: scratch/a.txt becomes a.txt in the
        // fallback folder or home. A folder picker has no name to keep.
        QCOMPARE(pickers[0].dir, save ? folder + QStringLiteral("/a.txt") : folder);
        // After the refusal the picker opens where it first did, not in the place that was
        // refused.
        QCOMPARE(pickers[1].dir, pickers[0].dir);
        QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
        QVERIFY2(FVTestSeams::lastMessageBox().text.contains(QStringLiteral("临时位置")),
                 qPrintable(FVTestSeams::lastMessageBox().text));
        // The refused save must not have created its file. In the folder row the path is the "sub"
        // made above, which exists, so that row is let through.
        QVERIFY(!QFileInfo::exists(inside) || !save);
        QVERIFY(!FVIsPrivatePath(inside));
    }

    void colour()
    {
        // Answers are taken in the order queued, and an invalid colour stands for a cancel. The
        // cancelled request is recorded too, so two are counted.
        FVTestSeams::queueColorAnswer(QColor(255, 0, 0));
        FVTestSeams::queueColorAnswer(QColor());
        QCOMPARE(FVGetColor(Qt::black, nullptr), QColor(255, 0, 0));
        QVERIFY(!FVGetColor(Qt::black, nullptr).isValid()); // cancelled
        QCOMPARE(FVTestSeams::colorRequests().size(), 2);
    }

    void menu_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("chosen");
        // The key is matched against an action's object name or its text without the "&", in
        // submenus as well. An empty key closes the menu with no action chosen.
        QTest::newRow("by object name") << "actDelete" << "删除页面";
        QTest::newRow("by text without mnemonic") << "插入页面" << "插入页面";
        QTest::newRow("in a submenu") << "空白页" << "空白页";
        QTest::newRow("dismissed") << "" << "";
    }
    void menu()
    {
        QFETCH(QString, key);
        QFETCH(QString, chosen);
        QMenu menu;
        menu.addAction(QStringLiteral("插入&页面"));
        QAction* del = menu.addAction(QStringLiteral("删除页面"));
        del->setObjectName(QStringLiteral("actDelete"));
        menu.addMenu(QStringLiteral("新建"))->addAction(QStringLiteral("空白页"));
        // The spy is on the top menu, which must report one trigger for the action in the submenu
        // too.
        QSignalSpy triggered(&menu, &QMenu::triggered);
        FVTestSeams::queueMenuAnswer(key);
        QAction* a = FVExecMenu(&menu, QPoint(0, 0));
        QCOMPARE(a ? a->text().remove(QLatin1Char('&')) : QString(), chosen);
        QCOMPARE(triggered.count(), chosen.isEmpty() ? 0 : 1);
        // The record holds the top level only, joined with "|" and without the "&" marks, so 空白页
        // from the submenu is not in it.
        QCOMPARE(FVTestSeams::menus(), QStringList{QStringLiteral("插入页面|删除页面|新建")});
    }

    void menuDisabledActionIsNotChosen()
    {
        QMenu menu;
        menu.addAction(QStringLiteral("删除页面"))->setEnabled(false);
        FVTestSeams::queueMenuAnswer(QStringLiteral("删除页面"));
        // A disabled action counts as no match: the call warns and returns null, just as for a
        // menu that was dismissed. The warning must be announced before the call.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no enabled action"));
        QVERIFY(!FVExecMenu(&menu, QPoint()));
    }

    void statusBar()
    {
        // The message list belongs to the class and not to a window, so it is emptied here for the
        // exact comparison at the end.
        FVStatusBar::clearMessages();
        QMainWindow outer;
        auto* inner = new QMainWindow(&outer); // a document window inside the frame
        auto* label = new QLabel(inner);
        inner->setCentralWidget(label);
        outer.setCentralWidget(inner);
        // The label's nearest main window is the inner one, yet the message has to show in the
        // status bar of the outermost.
        FVStatusBar::showMessage(QStringLiteral("保存成功"), label);
        QCOMPARE(outer.statusBar()->currentMessage(), QStringLiteral("保存成功"));
        // This label is in no main window, so there is no bar to show the text in, but the message
        // is still recorded.
        QLabel orphan;
        FVStatusBar::showMessage(QStringLiteral("已复制"), &orphan);
        QCOMPARE(FVStatusBar::messages(), (QStringList{QStringLiteral("保存成功"), QStringLiteral("已复制")}));
    }
};

QTEST_MAIN(TstFVDialogSeams)
#include "tst_fvdialogseams.moc"
