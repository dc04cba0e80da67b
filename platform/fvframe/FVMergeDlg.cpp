/*
 * Lets the user line up files and merges them, in list order, into one new document saved under a
 * chosen path. The list widget and the path field hold the input themselves, and files() and
 * targetPath() read it back from them. accept() checks that input, then calls merge(), which has
 * mergeIntoNew() build the document file by file, saves it and closes it. Error text and the notes
 * on what was left out travel back through string pointers for accept() to show.
 */
#include "FVMergeDlg.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVSignedEdit.h"
#include "FVStatusBar.h"
#include "FVWriteTargets.h"
#include "Log.h"

#include <fixdoc/fixdocument.h>

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Held as UTF-8 bytes, so it has to be decoded with QString::fromUtf8 where it is used; it does
// not go through tr() as the other texts do.
const char* const kFilter = "文件(*.ofd *.pdf *.jpg *.jpeg *.png *.bmp *.tif *.tiff)";
}

FVMergeDlg::FVMergeDlg(FVMainWindow* mainWindow, int mode, const QString& file)
    : FVDialog(mainWindow), m_mainWindow(mainWindow)
{
    Q_UNUSED(mode)
    setWindowTitle(tr("合并文档"));
    auto* body = new QWidget;
    m_list = new QListWidget(body);
    m_list->setObjectName(QStringLiteral("fileList"));
    auto* add = new QPushButton(tr("添加文件"), body);
    add->setObjectName(QStringLiteral("addFiles"));
    auto* remove = new QPushButton(tr("删除"), body);
    remove->setObjectName(QStringLiteral("removeFile"));
    auto* up = new QPushButton(tr("上移"), body);
    up->setObjectName(QStringLiteral("moveUp"));
    auto* down = new QPushButton(tr("下移"), body);
    down->setObjectName(QStringLiteral("moveDown"));
    m_target = new QLineEdit(body);
    m_target->setObjectName(QStringLiteral("savePath"));
    auto* browse = new QPushButton(tr("浏览"), body);
    browse->setObjectName(QStringLiteral("selectSavePath"));
    auto* ok = new QPushButton(tr("合并"), body);
    ok->setObjectName(QStringLiteral("dlgOK"));

    // The inner layouts start without a parent; addLayout() hands them over to the layout that
    // takes them in, so they need no delete.
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {add, remove, up, down})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(buttons);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(tr("保存路径"), body));
    pathRow->addWidget(m_target, 1);
    pathRow->addWidget(browse);
    auto* okRow = new QHBoxLayout;
    okRow->addStretch();
    okRow->addWidget(ok);
    auto* box = new QVBoxLayout(body);
    box->addLayout(top, 1);
    box->addLayout(pathRow);
    box->addLayout(okRow);
    setCentralWidget(body);
    resize(560, 420);

    connect(add, &QPushButton::clicked, this, &FVMergeDlg::onAddFiles);
    connect(remove, &QPushButton::clicked, this, &FVMergeDlg::onRemove);
    // One slot serves both buttons: -1 is a step towards the top of the list, 1 a step towards its
    // end.
    connect(up, &QPushButton::clicked, this, [this] { onMove(-1); });
    connect(down, &QPushButton::clicked, this, [this] { onMove(1); });
    connect(browse, &QPushButton::clicked, this, &FVMergeDlg::onBrowse);
    connect(ok, &QPushButton::clicked, this, &FVMergeDlg::accept);
    // A file handed in becomes the first entry, so its pages lead the merged document unless the
    // user moves it.
    if (!file.isEmpty())
        m_list->addItem(file);
}

FVMergeDlg::~FVMergeDlg() = default;

// The item texts are the paths themselves, and their order from top to bottom is the order of the
// merge.
QStringList FVMergeDlg::files() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->text();
    return out;
}

void FVMergeDlg::setFiles(const QStringList& files)
{
    m_list->clear();
    m_list->addItems(files);
}

QString FVMergeDlg::targetPath() const
{
    return m_target->text();
}

void FVMergeDlg::setTargetPath(const QString& path)
{
    m_target->setText(path);
}

// Chosen files go to the end of the list. Duplicates are not filtered out: a file added twice is
// merged twice and counts as two in accept().
void FVMergeDlg::onAddFiles()
{
    const QStringList chosen = getOpenFileNames(this, tr("添加文件"), FVGlobalManager::instance()->lastOpenFilePath(),
                                                QString::fromUtf8(kFilter));
    m_list->addItems(chosen);
}

void FVMergeDlg::onRemove()
{
    // Deleting a list item also takes it out of its widget. With no current item this deletes a
    // null pointer, which does nothing.
    delete m_list->currentItem();
}

void FVMergeDlg::onMove(int delta)
{
    const int row = m_list->currentRow();
    const int to = row + delta;
    // With nothing selected row is -1, and a step down would give to = 0, which passes the other
    // tests; hence row is tested by itself.
    if (row < 0 || to < 0 || to >= m_list->count())
        return;
    // The item is taken out before it is put back, and for a single step the index needs no
    // correction: in A, B, C moving A down gives row 0 and to 1, taking A leaves B, C, and
    // inserting at 1 gives B, A, C.
    m_list->insertItem(to, m_list->takeItem(row));
    // The selection follows the moved item, so that pressing the button again moves the same file
    // on.
    m_list->setCurrentRow(to);
}

void FVMergeDlg::onBrowse()
{
    const QString path = getSaveFileName(this, tr("保存"), m_target->text(), tr("版式文档(*.ofd)"));
    if (!path.isEmpty())
        m_target->setText(path);
}

// Each failed check or refused question returns before FVDialog::accept(), so the dialog stays
// open with the list and path as they were.
void FVMergeDlg::accept()
{
    const QStringList list = files();
    if (list.size() < 2) {
        FVMessageBox::information(this, tr("提示"), tr("请至少添加两个文件！"), FVMessageBox::Ok, FVMessageBox::Information);
        return;
    }
    if (targetPath().isEmpty()) {
        FVMessageBox::information(this, tr("提示"), tr("请选择保存路径！"), FVMessageBox::Ok, FVMessageBox::Information);
        return;
    }
    // The write check and the question about signed files both come before merge(), so a refusal
    // leaves nothing to undo.
    if (!FVWriteTargets::mayWrite(this, {targetPath()}))
        return;
    if (!FVSignedEdit::confirmMerge(this, list))
        return;
    QString error, dropped;
    if (!merge(list, targetPath(), &error, &dropped)) {
        FVMessageBox::information(this, tr("错误"), tr("合并失败：%1").arg(error), FVMessageBox::Ok, FVMessageBox::Information);
        return;
    }
    const QString done =
        tr("合并成功，已保存到：%1").arg(QDir::toNativeSeparators(QFileInfo(targetPath()).absoluteFilePath()));
    FVStatusBar::showMessage(done, parentWidget());
    FVDialog::accept();
    // The status line alone goes unseen as the dialog closes; what was left out is told with it.
    FVMessageBox::information(parentWidget() ? parentWidget() : this, tr("提示"),
                              dropped.isEmpty() ? done : done + QLatin1Char('\n') + dropped, FVMessageBox::Ok,
                              FVMessageBox::Information);
}

// Returns an open document that the caller must close, or null on failure, when the half-built
// document has already been closed here. Both string pointers may be null; dropped is written only
// on success.
FVDocument* FVMergeDlg::mergeIntoNew(const QStringList& files, QString* error, QString* dropped)
{
    int status = 0;
    FVDocument* doc = FVDocManager::instance()->newDocument(status);
    if (!doc) {
        if (error)
            *error = tr("无法新建文档");
        return nullptr;
    }
    // The new document's blank first page gives way to the files' pages.
    fixdoc::ConvertReport met;
    // The first file that cannot be inserted ends the whole merge; no file is skipped.
    for (const QString& file : files) {
        // The pages a file's report names, as pages of the merged document.
        const int first = doc->getPageCount();
        fixdoc::ConvertReport one;
        if (!doc->insertPage(first + 1, file, QStringLiteral("*"), QSizeF(-1, -1), &one)) {
            // lastError() is read before the document is closed below.
            if (error)
                *error = QStringLiteral("%1：%2").arg(QFileInfo(file).fileName(), doc->lastError());
            FVDocManager::instance()->close(doc->fileName());
            return nullptr;
        }
        // Page p of a file lands at first - 1 + p, where the -1 allows for the blank page deleted
        // at the end. With the blank page and a three-page file in place, first is 4, so page 2 of
        // the next file is reported as page 5.
        for (auto [from, to] :
             {std::make_pair(&one.picturePages, &met.picturePages), std::make_pair(&one.blankPages, &met.blankPages),
              std::make_pair(&one.annotationPages, &met.annotationPages)})
            for (int p : *from)
                *to << first - 1 + p;
        met.signaturesDropped |= one.signaturesDropped;
        met.pictureAreas += one.pictureAreas;
        met.boxedTextClips += one.boxedTextClips;
        met.outlineDropped |= one.outlineDropped;
        met.attachmentsDropped |= one.attachmentsDropped;
    }
    // The blank page can go only now that other pages stand behind it; if the files brought no
    // pages, it stays.
    if (doc->getPageCount() > 1)
        doc->deletePage(1);
    if (dropped) {
        // The signature flag is taken out before reportText() sees the report, and the merge adds
        // its own line for it below.
        const bool signatures = met.signaturesDropped;
        met.signaturesDropped = false;
        QStringList lines;
        if (!FVDocManager::reportText(met).isEmpty())
            lines << FVDocManager::reportText(met);
        if (signatures)
            lines << tr("原文档的签名未合并");
        if (met.outlineDropped)
            lines << tr("原文档的目录未合并");
        if (met.attachmentsDropped)
            lines << tr("原文档的附件未合并");
        *dropped = lines.join(QLatin1Char('\n'));
    }
    return doc;
}

// Closes the document whether or not saving worked, so nothing stays open after a merge. The error
// is fetched before the close, and the name passed to close() is asked for after saveAs().
bool FVMergeDlg::merge(const QStringList& files, const QString& target, QString* error, QString* dropped)
{
    Log::instance()->info(13, QStringLiteral("FVMergeDlg::merge: %1 -> %2").arg(files.join(';'), target));
    FVDocument* doc = mergeIntoNew(files, error, dropped);
    if (!doc)
        return false;
    const bool ok = doc->saveAs(target);
    if (!ok && error)
        *error = doc->lastError();
    FVDocManager::instance()->close(doc->fileName());
    return ok;
}
