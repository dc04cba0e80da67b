// The package window's side panel: tabs, jumps from the outline and the signature list,
// attachments opened from a private folder, and the attachment and component menus.

#include "ContentComponent.h"
#include "FVButton.h"
#include "OPGDocument.h"
#include "OPGSignManager.h"
#include "OPGTreeModels.h"
#include "OpgFrameFixture.h"
#include "OpgReaderTestUtil.h"
#include "modaldriver.h"

#include <QComboBox>
#include <QDialog>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolTip>
#include <QTreeView>

using namespace OpgFrameTest;

namespace {

// These values are the panel's view indexes, passed to view() and onToolbarClicked() and compared
// with currentIndex(). They also index the list of tab buttons, so they must follow the order in
// which findChildren returns the buttons; tabs() checks that order through the tooltips.
const int kOutline = 0;
const int kSignatures = 1;
const int kAttachments = 2;
const int kComponents = 3;

// Flattens each recorded message box to "title/text", so a test can compare what the user saw as a
// plain list, for example "错误/文件打开失败". An empty list means no box came up.
QStringList boxTexts()
{
    QStringList texts;
    for (const auto& b : FVTestSeams::messageBoxes())
        texts << b.title + QLatin1Char('/') + b.text;
    return texts;
}

// Clicks (or double-clicks) the row of `index` in `view` with the mouse.
void clickRow(QTreeView* view, const QModelIndex& index, bool twice = false)
{
    // visualRect gives an empty rectangle for a row under a collapsed parent. scrollTo opens the
    // parents and brings the row into the viewport first, so the centre taken next is a point the
    // mouse can really hit.
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    // A double click is a click followed by a second press that the system reports as double.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // The single click above has already been delivered by now, so with `twice` the view handles
    // both a click and a double click on the same point.
    if (twice)
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// The row whose text is `text`, searched depth first.
QModelIndex findRow(QAbstractItemModel* model, const QString& text, const QModelIndex& parent = QModelIndex())
{
    // A row is compared before its children, and its whole subtree before its next sibling, so
    // with equal texts the upper or earlier row wins. Just column 0 is looked at. An invalid index
    // means no row matched, which callers check before using it.
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        if (i.data().toString() == text)
            return i;
        const QModelIndex below = findRow(model, text, i);
        if (below.isValid())
            return below;
    }
    return QModelIndex();
}

// Emits the menu request directly instead of sending a mouse event. `at` is in viewport
// coordinates, as visualRect returns them, so the row has to be expanded and laid out beforehand.
// Answers for the menu and for whatever it opens must be queued before this call.
void rightClick(QTreeView* view, const QPoint& at)
{
    emit view->customContextMenuRequested(at);
}

// A two-page document beside a nested package whose one component is titled 内层文档.
QByteArray withNestedPackage()
{
    // The inner package is built first as bytes, because it goes into the outer one as an ordinary
    // file entry.
    const QByteArray inner =
        OpgDocTest::makePackage(OpgDocTest::ofdComponent(QStringLiteral("c"), QStringLiteral("内层文档")),
                                {{QStringLiteral("Component/c.ofd"), OpgDocTest::makeOfd(1)}});
    // Page count and positions that the tests rely on: a gives two pages and the inner document
    // one, so three in total. Under the root, child 0 is a and child 1 is the nested package,
    // whose own child 0 is 内层文档.
    OpgTest::Entries files{{QStringLiteral("Component/a.ofd"), OpgDocTest::makeOfd(2)},
                           {QStringLiteral("Component/inner.opg"), inner}};
    return OpgDocTest::makePackage(OpgDocTest::ofdComponent(QStringLiteral("a"))
                                       + OpgReaderTest::nestedPackage(QStringLiteral("inner"), QStringLiteral("inner"),
                                                                      QStringLiteral("/Component/inner.opg")),
                                   files);
}

}

// Drives a real package window. A test builds a package in memory, open() writes it to disk and
// shows it in a fresh frame, and the test then acts on the panel's trees and checks the scene, the
// document or a reopened file. Menus, file pickers and message boxes go through FVTestSeams:
// answers are queued before the action, and what was shown is read back afterwards. init() clears
// that shared state between tests, so no test may rely on what an earlier one left.
class TestOpgPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void tabs();
    void outlineJumps();
    void signatureDetailRowJumps();
    void signatureDetailRowShowsTimeWhole();
    void signatureRowsTellWholeText_data();
    void signatureRowsTellWholeText();
    void tabsStackAtTop();
    void attachmentOpensFromPrivateFolder_data();
    void attachmentOpensFromPrivateFolder();
    void emptyAttachment();
    void attachmentMenu();
    void nestedPackageAttachment_data();
    void nestedPackageAttachment();
    void componentDelete();
    void nestedComponentDeleteSaysWhy();
    void separatorPageCounted();
    void nestedComponentSettingsKeptBySave_data();
    void nestedComponentSettingsKeptBySave();
    void cutRowsTellWholeTitle_data();
    void cutRowsTellWholeTitle();
    void settingsTitlesShowInTree_data();
    void settingsTitlesShowInTree();
    void emptySpaceOpensNoMenu();

private:
    // Returns null when the file can't be written, the frame isn't exposed or the package doesn't
    // open, so callers verify the result before using it.
    OPGChildFrame* open(const QByteArray& package);
    QString launched() const;

    // Members are destroyed in reverse order, so the frame, declared last, goes before the
    // temporary folder that holds the package it has open.
    QTemporaryDir m_dir;
    QString m_record;
    std::unique_ptr<FVFrame> m_frame;
};

void TestOpgPanel::initTestCase()
{
    // The fake opener stands in for the desktop's own, so no real application starts. It notes
    // what it was asked to open in the file named by m_record, which launched() reads.
    m_record = OpgFrameTest::installFakeOpener(m_dir.filePath(QStringLiteral("bin")));
    QVERIFY(!m_record.isEmpty());
}

void TestOpgPanel::init()
{
    // QTest runs this before each test function and again for each data row, so queued answers and
    // recorded menus or boxes from one row don't reach the next.
    FVTestSeams::reset();
    // launched() takes any content of the record as a new launch, so a record left by the previous
    // row would be mistaken for this one's.
    QFile::remove(m_record);
    m_frame.reset();
}

OPGChildFrame* TestOpgPanel::open(const QByteArray& package)
{
    // The counter outlives the single test, so each package gets its own file: p1.opg, p2.opg and
    // so on. Tests that save therefore never write over a package used by another.
    static int n = 0;
    const QString path = m_dir.filePath(QStringLiteral("p%1.opg").arg(++n));
    if (!OpgTest::writeFile(path, package))
        return nullptr;
    m_frame.reset(new FVFrame(nullptr, false));
    // A fixed size keeps the checks on row widths, scroll positions and tab places from depending
    // on the platform's default window size.
    m_frame->resize(1200, 900);
    m_frame->show();
    // The frame is exposed before the file is opened, so the child window is laid out inside a
    // visible frame; hidden widgets would give no useful row rectangles.
    if (!QTest::qWaitForWindowExposed(m_frame.get()) || !m_frame->openFileByPath(path))
        return nullptr;
    return activeWindow(*m_frame);
}

QString TestOpgPanel::launched() const
{
    // The opener may run as a separate process, so the record is polled until it has content. On
    // timeout the result is an empty string, which then fails the caller's path comparison rather
    // than hanging the test.
    QString opened;
    if (!QTest::qWaitFor([&] {
            opened = QString::fromUtf8(OpgTest::readFile(m_record));
            return !opened.isEmpty();
        }))
        return QString();
    return opened;
}

void TestOpgPanel::tabs()
{
    OPGChildFrame* w = open(OpgViewTest::packageOfSizes({QSize(400, 300)}));
    QVERIFY(w && w->getPanel());
    FVOPGPanel* panel = w->getPanel();
    QCOMPARE(panel->currentIndex(), kOutline);
    QStringList tips;
    // The buttons are found by type and used by position. Later tests click
    // buttons.at(kSignatures) or buttons.at(kComponents) on the strength of the order checked
    // here.
    const auto buttons = panel->findChildren<FVButton*>();
    for (FVButton* b : buttons)
        tips << b->toolTip();
    QCOMPARE(tips, (QStringList{"目录", "数字签名", "附件", "组件"}));
    QTest::mouseClick(buttons.at(kComponents), Qt::LeftButton);
    QCOMPARE(panel->currentIndex(), kComponents);
    // The index alone could change without the page being shown, so the view's visibility is
    // checked as well.
    QVERIFY(panel->view(kComponents)->isVisible());
}

void TestOpgPanel::outlineJumps()
{
    // The outline entry points at page 3, at an offset down the page, so a jump that merely went
    // to the page's top would be told apart from one that honours the position.
    const QString outline = OpgDocTest::outlineElem(QStringLiteral("Chapter"), 3, 0, 10);
    // Four tall pages leave enough below page 3 for the scroll bar to reach the target. With too
    // little below, the bar would stop at its maximum and the exact comparison would fail.
    OpgTest::Entries files{{QStringLiteral("Component/a.ofd"),
                            OpgDocTest::makeOfd(4, outline, QVector<QSize>(4, QSize(600, 1200)).toList())}};
    OPGChildFrame* w = open(OpgDocTest::makePackage(OpgDocTest::ofdComponent(QStringLiteral("a")), files));
    QVERIFY(w);
    QTreeView* view = w->getPanel()->view(kOutline);
    const QModelIndex chapter = findRow(view->model(), QStringLiteral("Chapter"));
    QVERIFY(chapter.isValid());
    clickRow(view, chapter);
    QCOMPARE(w->getScene()->curPageNo(), 3);
    // The cast holds only while the outline model stores an OPGOutlineItem in its indexes'
    // internal pointer. A change of that model's internals has to be matched here, as the compiler
    // can't notice it.
    auto* item = static_cast<OPGDocument::OPGOutlineItem*>(chapter.internalPointer());
    const QPointF at = w->getScene()->physicalPagePosToviewPagePos(3, QPointF(item->x, item->y));
    // The expected scroll value is the top of page 3 in the scene plus the entry's offset within
    // the page, converted to view pixels and rounded.
    QCOMPARE(w->getScene()->verticalScrollBar()->value(), w->getScene()->getPageArea(3).top() + qRound(at.y()));
}

void TestOpgPanel::signatureDetailRowJumps()
{
    OpgReaderTest::Signature s;
    s.company = QStringLiteral("Acme");
    s.dateTime = QStringLiteral("2023-01-02 03:04:05");
    s.componentId = QStringLiteral("a");
    // The stamp sits on page 3 of four, away from the page first shown, so that arriving there
    // proves a jump.
    s.pageIds = {3};
    s.boundary = QRect(10, 20, 30, 30);
    OpgTest::Entries files{{QStringLiteral("Component/a.ofd"),
                            OpgDocTest::makeOfd(4, QString(), QVector<QSize>(4, QSize(600, 1200)).toList())}};
    // Two parts have to go into the package: the signature files among its entries, and the
    // signatures element handed to makePackage below.
    files.append(OpgReaderTest::signatureFiles({s}));
    OPGChildFrame* w = open(OpgDocTest::makePackage(OpgDocTest::ofdComponent(QStringLiteral("a")), files,
                                                    OpgReaderTest::signaturesElement()));
    QVERIFY(w);
    QVERIFY(w->getDoc()->signManager()->signCount() == 1);
    w->getPanel()->onToolbarClicked(kSignatures);
    QTreeView* view = w->getPanel()->view(kSignatures);
    // Row 0 is the signature's upper row and its first child is the detail row. Clicking the upper
    // one leaves the view on page 1; clicking the detail goes to page 3.
    const QModelIndex upper = view->model()->index(0, 0);
    clickRow(view, upper);
    QCOMPARE(w->getScene()->curPageNo(), 1);
    clickRow(view, view->model()->index(0, 0, upper));
    QCOMPARE(w->getScene()->curPageNo(), 3);
    // The boundary is read back from the sign manager in millimetres and taken through the two
    // conversions, millimetres to page pixels and page pixels to view pixels, before it is added
    // to the page's top. The scroll bar must then stand at the stamp's upper edge.
    const QRect b = w->getDoc()->signManager()->getSignInfo(0)->boundaries.first();
    const int y = int(w->getDoc()->mmConvertToPx(b.top()));
    QCOMPARE(w->getScene()->verticalScrollBar()->value(),
             w->getScene()->getPageArea(3).top() + qRound(w->getScene()->physicalPagePosToviewPagePos(3, QPointF(0, y)).y()));
}

// The detail row's three lines show whole: the signing time is not cut to "…".
void TestOpgPanel::signatureDetailRowShowsTimeWhole()
{
    OpgReaderTest::Signature s;
    s.company = QStringLiteral("Acme");
    s.dateTime = QStringLiteral("2023-01-02 03:04:05");
    s.componentId = QStringLiteral("a");
    s.pageIds = {1};
    s.boundary = QRect(10, 20, 30, 30);
    OpgTest::Entries files{{QStringLiteral("Component/a.ofd"), OpgDocTest::makeOfd(1)}};
    files.append(OpgReaderTest::signatureFiles({s}));
    OPGChildFrame* w = open(OpgDocTest::makePackage(OpgDocTest::ofdComponent(QStringLiteral("a")), files,
                                                    OpgReaderTest::signaturesElement()));
    QVERIFY(w);
    // The tab is reached by a real click, and the wait below lets the view become visible, because
    // the row's height means nothing until the view has been laid out.
    QTest::mouseClick(w->getPanel()->findChildren<FVButton*>().at(kSignatures), Qt::LeftButton);
    QTreeView* view = w->getPanel()->view(kSignatures);
    QTRY_VERIFY(view->isVisible());
    const QModelIndex detail = view->model()->index(0, 0, view->model()->index(0, 0));
    QVERIFY(detail.isValid());
    const QString text = detail.data().toString();
    QVERIFY2(text.contains(QStringLiteral("签章时间：")), qPrintable(text));
    const QRect row = view->visualRect(detail);
    // The huge rectangle sets no practical limit, so the result is the natural size of the text
    // with its line breaks. The row must be at least that high; a row sized for a single line
    // would fall short.
    const QRect needed =
        view->fontMetrics().boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, text);
    QVERIFY2(row.height() >= needed.height(),
             qPrintable(QStringLiteral("row %1 px high, its text %2 px").arg(row.height()).arg(needed.height())));
}

void TestOpgPanel::signatureRowsTellWholeText_data()
{
    QTest::addColumn<bool>("detail");
    QTest::newRow("vendor") << false;
    QTest::newRow("pages and time") << true;
}

// At the panel's first width a signature row either shows each of its lines whole or, cut,
// shows its whole text when the pointer rests on it.
void TestOpgPanel::signatureRowsTellWholeText()
{
    QFETCH(bool, detail);
    OpgReaderTest::Signature s;
    // A long vendor name makes the upper row a candidate for cutting, while the second data row
    // looks at the lines of the detail row beneath it.
    s.company = QStringLiteral("北京市朝阳区人民政府办公室电子印章管理中心");
    s.dateTime = QStringLiteral("2026-12-18 09:46:15");
    s.componentId = QStringLiteral("a");
    s.pageIds = {1};
    s.boundary = QRect(10, 20, 30, 30);
    OpgTest::Entries files{{QStringLiteral("Component/a.ofd"), OpgDocTest::makeOfd(1)}};
    files.append(OpgReaderTest::signatureFiles({s}));
    OPGChildFrame* w = open(OpgDocTest::makePackage(OpgDocTest::ofdComponent(QStringLiteral("a")), files,
                                                    OpgReaderTest::signaturesElement()));
    QVERIFY(w);
    QTest::mouseClick(w->getPanel()->findChildren<FVButton*>().at(kSignatures), Qt::LeftButton);
    QTreeView* view = w->getPanel()->view(kSignatures);
    QTRY_VERIFY(view->isVisible());
    QModelIndex row = view->model()->index(0, 0);
    if (detail)
        row = view->model()->index(0, 0, row);
    QVERIFY(row.isValid());
    const QString text = row.data().toString();
    const QRect rect = view->visualRect(row);
    // The text is measured line by line, since a row of several lines is as wide as its longest
    // one; measuring the whole string at once would add the lines together.
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, view->fontMetrics().horizontalAdvance(line));
    // rect.left() is the row's indentation, which the text can't use. With a viewport of 200 px
    // and an indent of 40, a line of 160 still fits and one of 161 is cut. When the widest line
    // fits, nothing is hidden and no tooltip is demanded, so whether the hover is tested depends
    // on the font.
    if (widest <= view->viewport()->width() - rect.left())
        return;
    // The tooltip event is sent straight to the viewport, which spares the test the hover delay
    // and the real pointer position. It carries the point twice, in viewport and in screen
    // coordinates.
    QHelpEvent hover(QEvent::ToolTip, rect.center(), view->viewport()->mapToGlobal(rect.center()));
    QApplication::sendEvent(view->viewport(), &hover);
    QTRY_COMPARE(QToolTip::text(), text);
    // Tooltips are shared by the whole application, so this one is taken down before another row
    // runs and reads QToolTip::text().
    QToolTip::hideText();
}

// However tall the panel, its four tab icons stack at its top, one right below the other.
void TestOpgPanel::tabsStackAtTop()
{
    OPGChildFrame* w = open(OpgViewTest::packageOfSizes({QSize(400, 300)}));
    QVERIFY(w);
    const auto buttons = w->getPanel()->findChildren<FVButton*>();
    QCOMPARE(buttons.size(), 4);
    QWidget* bar = buttons.first()->parentWidget();
    // The bar must be more than twice as high as four buttons need. In a bar that just fits them,
    // buttons spread over the height would look the same as buttons stacked at the top.
    QTRY_VERIFY(bar->height() > 8 * buttons.first()->height());
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1: a button from
    // 0 with height 32 has its bottom at 31, and the next must start at 32.
    for (int i = 1; i < buttons.size(); ++i)
        QCOMPARE(buttons.at(i)->geometry().top(), buttons.at(i - 1)->geometry().bottom() + 1);
    // A small margin above the first tab is allowed, up to half a button's height.
    QVERIFY2(buttons.first()->geometry().top() <= buttons.first()->height() / 2,
             qPrintable(QStringLiteral("first tab at %1").arg(buttons.first()->geometry().top())));
}

void TestOpgPanel::attachmentOpensFromPrivateFolder_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("fileName");
    // The packaged file is at.txt in each of these rows; just the display name differs. Folders
    // and control characters are dropped from the name, a name without a suffix comes out with
    // .txt, and a.pdf keeps its own suffix instead of becoming a.pdf.txt.
    QTest::newRow("climbing name") << "../../x.txt" << "x.txt";
    QTest::newRow("absolute name") << "/abs/y" << "y.txt";
    QTest::newRow("control character") << "a\nb" << "ab.txt";
    QTest::newRow("empty name") << "" << "attachment.txt";
    QTest::newRow("suffix kept once") << "a.pdf" << "a.pdf";
}

void TestOpgPanel::attachmentOpensFromPrivateFolder()
{
    QFETCH(QString, stored);
    QFETCH(QString, fileName);
    // The newline is written as a character reference because an XML parser turns a literal one in
    // an attribute into a space, and the control character would never reach the code under test.
    // The replacement comes after the escaping; done earlier, its ampersand would be escaped too.
    const QString body = QStringLiteral("<Component ID=\"a\" Title=\"a\" Format=\"OFD\"><Attachs>"
                                        "<Attach Name=\"%1\">/Attachs/at.txt</Attach></Attachs>"
                                        "<FileLoc>/Component/a.ofd</FileLoc></Component>")
                             .arg(stored.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("&#10;")));
    OPGChildFrame* w = open(OpgDocTest::makePackage(
        body, {{QStringLiteral("Component/a.ofd"), OpgDocTest::makeOfd(1)}, {QStringLiteral("Attachs/at.txt"), "hello"}}));
    QVERIFY(w);
    w->getPanel()->onToolbarClicked(kAttachments);
    QTreeView* view = w->getPanel()->view(kAttachments);
    const QModelIndex component = view->model()->index(0, 0);
    const QModelIndex attachment = view->model()->index(0, 0, component);
    QVERIFY(attachment.isValid());
    view->expandAll();
    clickRow(view, attachment, true);
    // Waiting for the launch comes before the look at the message boxes, so by then the opening
    // has run its course and an empty list means it raised no error.
    const QString opened = launched();
    QCOMPARE(boxTexts(), QStringList());
    // The path is copied now, while the window exists, so that the folder's removal can be checked
    // after the window has closed.
    const QString folder = w->attachmentFolder()->path();
    // The opened file must lie directly in the window's folder, not merely somewhere below it.
    // This is what fails if a stored name such as ../../x.txt is used as a path.
    QCOMPARE(QFileInfo(opened).absolutePath(), QFileInfo(folder).absoluteFilePath());
    QCOMPARE(QFileInfo(opened).fileName(), fileName);
    QCOMPARE(OpgTest::readFile(opened), QByteArray("hello"));
    // Closing the window removes the folder.
    QVERIFY(w->close());
    QVERIFY(!QFileInfo::exists(folder));
}

void TestOpgPanel::emptyAttachment()
{
    const QString body = QStringLiteral("<Component ID=\"a\" Title=\"a\" Format=\"OFD\"><Attachs>"
                                        "<Attach Name=\"e.txt\">/Attachs/e.txt</Attach></Attachs>"
                                        "<FileLoc>/Component/a.ofd</FileLoc></Component>");
    OPGChildFrame* w = open(OpgDocTest::makePackage(
        body, {{QStringLiteral("Component/a.ofd"), OpgDocTest::makeOfd(1)}, {QStringLiteral("Attachs/e.txt"), ""}}));
    QVERIFY(w);
    QTreeView* view = w->getPanel()->view(kAttachments);
    // Queued before the call because the error box comes up inside it. The slot is called
    // directly, so this test depends neither on the tab being shown nor on the row being laid out.
    FVTestSeams::queueMessageBoxAnswer(0x400);
    w->getPanel()->onAttachedItemDoubleClicked(view->model()->index(0, 0, view->model()->index(0, 0)));
    QCOMPARE(boxTexts(), QStringList{QStringLiteral("错误/文件打开失败")});
}

void TestOpgPanel::attachmentMenu()
{
    const QString extra = m_dir.filePath(QStringLiteral("extra.txt"));
    QVERIFY(OpgTest::writeFile(extra, "more"));
    OPGChildFrame* w = open(OpgDocTest::makePackage(
        OpgReaderTest::component(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("/Component/a.ofd"),
                                 {QStringLiteral("one.txt=/Attachs/one.txt")}),
        {{QStringLiteral("Component/a.ofd"), OpgDocTest::makeOfd(1)}, {QStringLiteral("Attachs/one.txt"), "1"}}));
    QVERIFY(w);
    w->getPanel()->onToolbarClicked(kAttachments);
    QTreeView* view = w->getPanel()->view(kAttachments);
    view->expandAll();
    QAbstractItemModel* model = view->model();
    const QModelIndex component = model->index(0, 0);
    // Two answers are needed for adding: one picks the menu entry, the other is the file the
    // picker then returns. They are consumed within rightClick.
    FVTestSeams::queueMenuAnswer(QStringLiteral("添加附件"));
    FVTestSeams::queueFileAnswer(extra);
    rightClick(view, view->visualRect(component).center());
    QCOMPARE(model->rowCount(component), 2);
    QVERIFY(w->getDoc()->isDocModifyed());
    FVTestSeams::queueMenuAnswer(QStringLiteral("删除"));
    // Row 0 is the attachment the package came with, so the count goes from one to two with the
    // addition and back to one here.
    rightClick(view, view->visualRect(model->index(0, 0, component)).center());
    QCOMPARE(model->rowCount(component), 1);
    // Each menu shown is one string in the record. A component's row offers adding and an
    // attachment's row offers deleting, so the two clicks leave two different entries.
    QCOMPARE(FVTestSeams::menus(), (QStringList{QStringLiteral("添加附件"), QStringLiteral("删除")}));
}

void TestOpgPanel::nestedPackageAttachment_data()
{
    QTest::addColumn<QString>("row"); // the component row of the attachment tree
    QTest::addColumn<bool>("accepted");
    // The row named inner is the nested package itself, a child of the outer root; 内层文档 is a
    // component within it. That difference of one level decides whether the file is accepted.
    QTest::newRow("nested package") << QStringLiteral("inner") << true;
    QTest::newRow("inside a nested package") << QStringLiteral("内层文档") << false;
}

// 添加附件 on a nested package's row adds the file, and the saved package keeps it; inside a
// nested package, where nothing can be kept, the command is not offered.
void TestOpgPanel::nestedPackageAttachment()
{
    QFETCH(QString, row);
    QFETCH(bool, accepted);
    const QString extra = m_dir.filePath(QStringLiteral("extra.txt"));
    QVERIFY(OpgTest::writeFile(extra, "more"));
    OPGChildFrame* w = open(withNestedPackage());
    QVERIFY(w);
    // Taken while the window is open; the test later reopens this path to read what was saved.
    const QString path = w->getTitle(3);
    w->getPanel()->onToolbarClicked(kAttachments);
    QTreeView* view = w->getPanel()->view(kAttachments);
    view->expandAll();
    QAbstractItemModel* model = view->model();
    const QModelIndex component = findRow(model, row);
    QVERIFY(component.isValid());
    const int rows = model->rowCount(component);
    FVTestSeams::queueMenuAnswer(QStringLiteral("添加附件"));
    FVTestSeams::queueFileAnswer(extra);
    rightClick(view, view->visualRect(component).center());
    QCOMPARE(FVTestSeams::menus(), QStringList{QStringLiteral("添加附件")});
    // The recorded menu text is the same for both rows, so refusal is judged by its effects: no
    // file picker came up, the row count is unchanged and the document isn't marked as modified.
    if (!accepted) {
        QCOMPARE(FVTestSeams::filePickers().size(), 0);
        QCOMPARE(model->rowCount(component), rows);
        QVERIFY(!w->getDoc()->isDocModifyed());
        return;
    }
    QCOMPARE(model->rowCount(component), rows + 1);
    QCOMPARE(model->index(0, 0, component).data().toString(), QStringLiteral("extra.txt"));
    QVERIFY(w->getDoc()->isDocModifyed());
    // Ctrl+S is a shortcut, and Qt delivers shortcuts to the active window, so the key is sent
    // after activation has been confirmed.
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    // Saving clears the modified flag. If it doesn't, the texts of any message boxes are printed
    // as the likeliest account of what went wrong.
    QVERIFY2(!w->getDoc()->isDocModifyed(), qPrintable(boxTexts().join(QLatin1Char('\n'))));

    // A second document reads the file from disk, so the checks below can't be satisfied by state
    // that lives just in the window's own document.
    OPGDocument reopened;
    QVERIFY(reopened.open(path));
    // Child 0 is a, child 1 the nested package. value() yields null for a position out of range,
    // which the next line turns into a plain test failure.
    ContentComponent* nested = reopened.getComponentRoot()->childrenComponent().value(1);
    QVERIFY(nested);
    QCOMPARE(nested->attachedCount(), 1);
    QCOMPARE(nested->attachedName(0), QStringLiteral("extra.txt"));
    QCOMPARE(nested->getAttachedFile(0), QByteArray("more"));
    // Two pages of a and one of the inner document: writing the nested package back with an
    // attachment must not lose its content.
    QCOMPARE(reopened.pageCount(), 3);
}

void TestOpgPanel::componentDelete()
{
    OpgTest::Entries files{{QStringLiteral("Component/a.ofd"), OpgDocTest::makeOfd(2)},
                           {QStringLiteral("Component/b.ofd"), OpgDocTest::makeOfd(3)}};
    OPGChildFrame* w = open(OpgDocTest::makePackage(
        OpgDocTest::ofdComponent(QStringLiteral("a")) + OpgDocTest::ofdComponent(QStringLiteral("b")), files));
    QVERIFY(w);
    QCOMPARE(w->getDoc()->pageCount(), 5);
    w->getPanel()->onToolbarClicked(kComponents);
    QTreeView* view = w->getPanel()->view(kComponents);
    FVTestSeams::queueMenuAnswer(QStringLiteral("删除"));
    // Row 1 is b with three pages, so deleting it takes the count from five to two.
    rightClick(view, view->visualRect(view->model()->index(1, 0)).center());
    QCOMPARE(FVTestSeams::menus(), QStringList{QStringLiteral("删除|目录设置|分隔页设置")});
    QCOMPARE(w->getDoc()->pageCount(), 2);
    QCOMPARE(view->model()->rowCount(), 1);
    // The page total on the ribbon must follow the document at once, without the file being
    // reopened.
    QCOMPARE(w->getControlProp(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text")).toString(),
             QStringLiteral("共2页"));
    // Page 3 no longer exists, and the scene answers with an empty rectangle. A stale layout would
    // still return the old area.
    QCOMPARE(w->getScene()->getPageArea(3), QRect());
    QVERIFY(w->getDoc()->isDocModifyed());
}

// A component of a nested package stays, and the user is told why.
void TestOpgPanel::nestedComponentDeleteSaysWhy()
{
    OPGChildFrame* w = open(withNestedPackage());
    QVERIFY(w);
    const int pages = w->getDoc()->pageCount();
    w->getPanel()->onToolbarClicked(kComponents);
    QTreeView* view = w->getPanel()->view(kComponents);
    view->expandAll();
    const QModelIndex nested = findRow(view->model(), QStringLiteral("内层文档"));
    QVERIFY(nested.isValid());
    // The menu is asked for at the row's centre, so the row has to be scrolled into view before
    // its rectangle is taken.
    view->scrollTo(nested);
    FVTestSeams::queueMenuAnswer(QStringLiteral("删除"));
    FVTestSeams::queueMessageBoxAnswer(0x400);
    rightClick(view, view->visualRect(nested).center());
    // Exactly one box, and it names the component. The page count and the row checked below show
    // that the refusal changed nothing.
    QCOMPARE(boxTexts().size(), 1);
    QVERIFY2(boxTexts().first().contains(QStringLiteral("内层文档")), qPrintable(boxTexts().first()));
    QCOMPARE(w->getDoc()->pageCount(), pages);
    QVERIFY(findRow(view->model(), QStringLiteral("内层文档")).isValid());
}

void TestOpgPanel::nestedComponentSettingsKeptBySave_data()
{
    QTest::addColumn<QString>("entry"); // of the component menu
    QTest::newRow("separator page") << QStringLiteral("分隔页设置");
    QTest::newRow("catalogue") << QStringLiteral("目录设置");
}

// Settings given to a component inside a nested package are in the file after Ctrl+S.
void TestOpgPanel::nestedComponentSettingsKeptBySave()
{
    QFETCH(QString, entry);
    OPGChildFrame* w = open(withNestedPackage());
    QVERIFY(w);
    const QString path = w->getTitle(3);
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
    w->getPanel()->onToolbarClicked(kComponents);
    QTreeView* view = w->getPanel()->view(kComponents);
    view->expandAll();
    const QModelIndex nested = findRow(view->model(), QStringLiteral("内层文档"));
    QVERIFY(nested.isValid());
    view->scrollTo(nested);
    bool done = false;
    // The handler is set up before the menu is used, because the dialog opens from the menu
    // command and something must be ready to fill it in and close it.
    fvWhenShown<QDialog>([&done](QDialog* dlg) {
        auto* title = dlg->findChild<QLineEdit*>(QStringLiteral("title"));
        auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("dlgOK"));
        // The dialog is rejected before QFAIL, since QFAIL returns at once and a dialog left open
        // would block the test. It leaves just this lambda, so `done` stays false and the wait
        // after the click fails as well.
        if (!title || !ok) {
            dlg->reject();
            QFAIL("the settings dialog has no title field or OK button");
        }
        fvTypeInto(title, QStringLiteral("Appendix"));
        // The number format is set where the dialog has such a field, as both menu entries share
        // this handler. For the separator page, the choice 1,2,3,...... is expected in the file as
        // decimal.
        if (auto* format = dlg->findChild<QComboBox*>(QStringLiteral("displayFormat")))
            format->setCurrentIndex(format->findText(QStringLiteral("1,2,3,......")));
        QTest::mouseClick(ok, Qt::LeftButton);
        done = true;
    });
    FVTestSeams::queueMenuAnswer(entry);
    rightClick(view, view->visualRect(nested).center());
    QTRY_VERIFY(done);
    QVERIFY(w->getDoc()->isDocModifyed());
    // The settings dialog was a window of its own, so the frame is made active again before the
    // shortcut is sent.
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(!w->getDoc()->isDocModifyed(), qPrintable(boxTexts().join(QLatin1Char('\n'))));

    OPGDocument reopened;
    QVERIFY(reopened.open(path));
    // The path leads from the root to child 1, the nested package, and to child 0 inside it, the
    // component whose settings were changed.
    ContentComponent* c = reopened.getComponentRoot()->childrenComponent().value(1)->childrenComponent().value(0);
    QVERIFY(c);
    QCOMPARE(c->name(), QStringLiteral("内层文档"));
    if (entry == QStringLiteral("分隔页设置")) {
        QCOMPARE(c->getSectionSetting().title, QStringLiteral("Appendix"));
        QCOMPARE(c->getSectionSetting().displayFormat, QStringLiteral("decimal"));
        // After a's two pages the nested component's page is numbered on.
        QCOMPARE(reopened.pageCount(), 3);
        QCOMPARE(reopened.getPageFooter(3), QStringLiteral("3"));
    } else {
        QCOMPARE(c->getCatalogSetting().title, QStringLiteral("Appendix"));
    }
}

void TestOpgPanel::cutRowsTellWholeTitle_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("outline") << kOutline;
    QTest::newRow("attachments") << kAttachments;
    QTest::newRow("components") << kComponents;
}

// A title wider than the panel at its first width is cut in the row; resting the pointer on
// the row shows it whole.
void TestOpgPanel::cutRowsTellWholeTitle()
{
    QFETCH(int, tab);
    const QString title = QStringLiteral("二〇二六年第一季度各部门预算执行情况汇总报告（终稿）");
    OpgTest::Entries files{{QStringLiteral("Component/a.ofd"), OpgDocTest::makeOfd(1)},
                           {QStringLiteral("Attachs/n.txt"), QByteArray("x")}};
    const QString attachment = QStringLiteral("<Attach Name=\"%1.txt\">/Attachs/n.txt</Attach>").arg(title);
    OPGChildFrame* w = open(OpgDocTest::makePackage(
        QStringLiteral("<Component ID=\"a\" Title=\"%1\" Format=\"OFD\"><Attachs>%2</Attachs>"
                       "<FileLoc>/Component/a.ofd</FileLoc></Component>")
            .arg(title, attachment),
        files));
    QVERIFY(w);
    w->getPanel()->onToolbarClicked(tab);
    QTreeView* view = w->getPanel()->view(tab);
    view->expandAll();
    QModelIndex row = view->model()->index(0, 0);
    // In the attachment tree row 0 is the component, and the long attachment name is its first
    // child; in the other two trees the title is on row 0 itself.
    if (tab == kAttachments)
        row = view->model()->index(0, 0, row);
    QVERIFY(row.isValid());
    const QString shown = row.data().toString();
    // The attachment's row ends in .txt after the title, so the beginning is compared rather than
    // the whole text.
    QVERIFY2(shown.startsWith(title), qPrintable(shown));
    const QRect rect = view->visualRect(row);
    // A precondition of the hover check: if the panel or the font changed so that the title
    // fitted, the tooltip would no longer prove anything, and the test says so instead of passing.
    QVERIFY2(view->fontMetrics().horizontalAdvance(shown) > view->viewport()->width() - rect.left(),
             "the title is not cut at this width");
    QHelpEvent hover(QEvent::ToolTip, rect.center(), view->viewport()->mapToGlobal(rect.center()));
    QApplication::sendEvent(view->viewport(), &hover);
    QTRY_COMPARE(QToolTip::text(), shown);
    QToolTip::hideText();
}

// A separator page accepted in its dialog counts at once: the label and the page field know it.
void TestOpgPanel::separatorPageCounted()
{
    OpgTest::Entries files{{QStringLiteral("Component/a.ofd"), OpgDocTest::makeOfd(1)},
                           {QStringLiteral("Component/b.ofd"), OpgDocTest::makeOfd(2)}};
    OPGChildFrame* w = open(OpgDocTest::makePackage(
        OpgDocTest::ofdComponent(QStringLiteral("a")) + OpgDocTest::ofdComponent(QStringLiteral("b")), files));
    QVERIFY(w);
    QCOMPARE(w->getDoc()->pageCount(), 3);
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
    w->getPanel()->onToolbarClicked(kComponents);
    QTreeView* view = w->getPanel()->view(kComponents);
    bool done = false;
    // A failed QVERIFY in here ends just the lambda. The test itself notices through `done`, which
    // is set as the last step.
    fvWhenShown<QDialog>([&done](QDialog* dlg) {
            fvTypeInto(dlg->findChild<QLineEdit*>(QStringLiteral("title")), QStringLiteral("Part B"));
            auto* type = dlg->findChild<QComboBox*>(QStringLiteral("sectionType"));
            QVERIFY(type);
            // The entry is found by its text, so the test doesn't depend on the order of the types
            // in the list.
            type->setCurrentIndex(type->findText(QStringLiteral("奇数页")));
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("dlgOK")), Qt::LeftButton);
            done = true;
        });
    FVTestSeams::queueMenuAnswer(QStringLiteral("分隔页设置"));
    rightClick(view, view->visualRect(view->model()->index(1, 0)).center());
    QTRY_VERIFY(done);
    // b starts on page 2; an odd start puts a blank page before it.
    QCOMPARE(w->getDoc()->pageCount(), 4);
    QCOMPARE(w->getControlProp(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text")).toString(),
             QStringLiteral("共4页"));
}

// Separator pages and catalogues draw nothing of their own; the titles typed in their dialogs
// show on the component's row of the component tree, and survive a save and reopen.
void TestOpgPanel::settingsTitlesShowInTree_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    // The expected text is the component's own title followed by the kind of setting and the typed
    // title in brackets, so each row tells which dialog the title came from.
    QTest::newRow("分隔页设置") << "分隔页设置"
                                << "第二部分"
                                << "b（分隔页：第二部分）";
    QTest::newRow("目录设置") << "目录设置"
                              << "附录目录"
                              << "b（目录：附录目录）";
}

void TestOpgPanel::settingsTitlesShowInTree()
{
    QFETCH(QString, entry);
    QFETCH(QString, title);
    QFETCH(QString, shown);
    OpgTest::Entries files{{QStringLiteral("Component/a.ofd"), OpgDocTest::makeOfd(1)},
                           {QStringLiteral("Component/b.ofd"), OpgDocTest::makeOfd(2)}};
    OPGChildFrame* w = open(OpgDocTest::makePackage(
        OpgDocTest::ofdComponent(QStringLiteral("a")) + OpgDocTest::ofdComponent(QStringLiteral("b")), files));
    QVERIFY(w);
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
    QTest::mouseClick(w->getPanel()->findChildren<FVButton*>().at(kComponents), Qt::LeftButton);
    QTreeView* view = w->getPanel()->view(kComponents);
    // Records that the row is bare before the dialog, so the bracketed text later is known to come
    // from the setting.
    QCOMPARE(view->model()->index(1, 0).data().toString(), QStringLiteral("b"));
    bool done = false;
    fvWhenShown<QDialog>([&done, &title](QDialog* dlg) {
        fvTypeInto(dlg->findChild<QLineEdit*>(QStringLiteral("title")), title);
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("dlgOK")), Qt::LeftButton);
        done = true;
    });
    FVTestSeams::queueMenuAnswer(entry);
    rightClick(view, view->visualRect(view->model()->index(1, 0)).center());
    QTRY_VERIFY(done);
    QTRY_COMPARE(view->model()->index(1, 0).data().toString(), shown);
    // The setting belongs to b alone; its neighbour's row must stay as it was.
    QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("a"));

    // Saved and opened again: the row still tells it.
    QVERIFY(w->getDoc()->save(QString()));
    const QString path = w->getTitle(3);
    // The path is read before this line because `w` belongs to the frame being replaced and must
    // not be used after it. The new frame loads the file afresh, so the row's text has to come
    // from what was saved.
    m_frame.reset(new FVFrame(nullptr, false));
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()) && m_frame->openFileByPath(path));
    OPGChildFrame* again = activeWindow(*m_frame);
    QVERIFY(again);
    QCOMPARE(again->getPanel()->view(kComponents)->model()->index(1, 0).data().toString(), shown);
}

void TestOpgPanel::emptySpaceOpensNoMenu()
{
    OPGChildFrame* w = open(OpgViewTest::packageOfSizes({QSize(400, 300)}));
    QVERIFY(w);
    for (int tab : {kAttachments, kComponents}) {
        w->getPanel()->onToolbarClicked(tab);
        QTreeView* view = w->getPanel()->view(tab);
        // The point lies 5 px above the lower edge of the viewport, far below the rows of a
        // package with one component, so no index is found there.
        rightClick(view, QPoint(5, view->viewport()->height() - 5));
    }
    // Checked once after both tabs: a menu opened on either would leave an entry in the record.
    QCOMPARE(FVTestSeams::menus(), QStringList());
}

// Supplies main() with a QApplication, which the widgets need. The .moc file below is included
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestOpgPanel)
#include "tst_opgpanel.moc"
