/*
 * Provides the common window and run loop for dialogs that process a list of files into one
 * folder. The list widget and the folder edit hold the state themselves: files() and
 * outputFolder() read them afresh on each call. A subclass adds its options to the layout reserved
 * for them, sets the picker's filter and implements runOn(). accept() validates the input, calls
 * runOn() for one file after another and closes the dialog when none has failed.
 */
#include "FVBatchFileDlg.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVFixedChildFrame.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

FVBatchFileDlg::FVBatchFileDlg(FVMainWindow* mainWindow, const QString& title)
    : FVDialog(mainWindow), m_mainWindow(mainWindow)
{
    setWindowTitle(title);
    auto* body = new QWidget;
    m_list = new QListWidget(body);
    m_list->setObjectName(QStringLiteral("fileList"));
    auto* add = new QPushButton(tr("添加文件"), body);
    add->setObjectName(QStringLiteral("addFiles"));
    auto* remove = new QPushButton(tr("删除"), body);
    remove->setObjectName(QStringLiteral("removeFile"));
    m_folder = new QLineEdit(body);
    m_folder->setObjectName(QStringLiteral("savePath"));
    auto* browse = new QPushButton(tr("浏览"), body);
    browse->setObjectName(QStringLiteral("selectSavePath"));
    auto* ok = new QPushButton(tr("开始"), body);
    ok->setObjectName(QStringLiteral("dlgOK"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(buttons);
    // Left empty here and placed between the list and the folder row; a subclass fills it from its
    // own constructor, which runs after this one.
    m_options = new QVBoxLayout;
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(tr("保存路径"), body));
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(browse);
    auto* okRow = new QHBoxLayout;
    okRow->addStretch();
    okRow->addWidget(ok);
    auto* box = new QVBoxLayout(body);
    box->addLayout(top, 1);
    box->addLayout(m_options);
    box->addLayout(folderRow);
    box->addLayout(okRow);
    setCentralWidget(body);
    resize(560, 440);

    connect(add, &QPushButton::clicked, this, &FVBatchFileDlg::onAddFiles);
    // Deleting an item also takes it out of the list widget. With no current item the pointer is
    // null and the delete does nothing.
    connect(remove, &QPushButton::clicked, this, [this] { delete m_list->currentItem(); });
    connect(browse, &QPushButton::clicked, this, &FVBatchFileDlg::onBrowse);
    connect(ok, &QPushButton::clicked, this, &FVBatchFileDlg::accept);
}

// Returns the paths in list order, duplicates included, so a file added twice is processed twice.
QStringList FVBatchFileDlg::files() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->text();
    return out;
}

// Replaces the whole list, unlike onAddFiles() and listActiveDocument(), which append to it.
void FVBatchFileDlg::setFiles(const QStringList& files)
{
    m_list->clear();
    m_list->addItems(files);
}

QString FVBatchFileDlg::outputFolder() const
{
    return m_folder->text();
}

void FVBatchFileDlg::setOutputFolder(const QString& folder)
{
    m_folder->setText(folder);
}

// Adds nothing when there is no main window, the active window is of another class, or the
// document is new, opened from a URL or of another type. The run works on files on disk, hence the
// need for a local path.
void FVBatchFileDlg::listActiveDocument(int type)
{
    auto* window = m_mainWindow ? qobject_cast<FVFixedChildFrame*>(m_mainWindow->activeMdiChild()) : nullptr;
    FVDocument* doc = window ? window->getDoc() : nullptr;
    if (doc && !doc->isNew() && !doc->isUrl() && doc->getDocType() == type)
        m_list->addItem(QUrl::fromUserInput(doc->fileName()).toLocalFile());
}

void FVBatchFileDlg::onAddFiles()
{
    // The filter is read at the moment of the click, so one set later by a subclass applies to the
    // next pick.
    m_list->addItems(getOpenFileNames(this, tr("添加文件"), FVGlobalManager::instance()->lastOpenFilePath(), m_filter));
}

void FVBatchFileDlg::onBrowse()
{
    const QString dir = QFileDialog::getExistingDirectory(this, tr("选择保存路径"), m_folder->text());
    if (!dir.isEmpty())
        m_folder->setText(dir);
}

// Runs the whole list synchronously. A failing file does not stop the run: its reason is collected
// and the remaining files are still processed.
void FVBatchFileDlg::accept()
{
    if (files().isEmpty()) {
        FVMessageBox::information(this, tr("提示"), tr("请添加文件！"), FVMessageBox::Ok, FVMessageBox::Information);
        return;
    }
    if (outputFolder().isEmpty() || !QFileInfo(outputFolder()).isDir()) {
        FVMessageBox::information(this, tr("提示"), tr("请选择保存路径！"), FVMessageBox::Ok,
                                  FVMessageBox::Information);
        return;
    }
    QStringList failed;
    for (const QString& file : files()) {
        QString error;
        if (!runOn(file, &error))
            failed << QStringLiteral("%1：%2").arg(QFileInfo(file).fileName(), error);
    }
    if (!failed.isEmpty()) {
        FVMessageBox::information(this, tr("错误"), tr("以下文件处理失败：\n%1").arg(failed.join('\n')),
                                  FVMessageBox::Ok, FVMessageBox::Information);
        // The dialog stays open with its list unchanged, so pressing the button again runs the
        // files that succeeded as well.
        return;
    }
    FVDialog::accept();
}
