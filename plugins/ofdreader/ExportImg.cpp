/*
 * Shows a small dialog that asks for a folder and answers the export button with a message. The
 * browse button and setSavePath() both write to the same line edit, which accept() reads back and
 * checks. Neither branch of accept() calls the base class, so the dialog stays open after either
 * message.
 */
#include "ExportImg.h"
#include "FVFixedChildFrame.h"
#include "FVMessageBox.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ExportImg::ExportImg(FVFixedChildFrame* frame) : FVDialog(frame), m_frame(frame)
{
    setObjectName(QStringLiteral("ExportImg"));
    setWindowTitle(tr("导出图片"));
    auto* body = new QWidget;
    m_folder = new QLineEdit(body);
    m_folder->setObjectName(QStringLiteral("savePath"));
    auto* browse = new QPushButton(tr("浏览"), body);
    auto* ok = new QPushButton(tr("导出"), body);
    ok->setObjectName(QStringLiteral("dlgOK"));
    auto* row = new QHBoxLayout;
    row->addWidget(m_folder, 1);
    row->addWidget(browse);
    auto* box = new QVBoxLayout(body);
    box->addWidget(new QLabel(tr("保存路径"), body));
    box->addLayout(row);
    box->addWidget(ok, 0, Qt::AlignRight);
    setCentralWidget(body);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString dir = QFileDialog::getExistingDirectory(this, tr("选择保存路径"), m_folder->text());
        // Cancelling the picker yields an empty string, which must not wipe the path already
        // entered.
        if (!dir.isEmpty())
            m_folder->setText(dir);
    });
    // The button goes straight to accept(), so the folder check there covers typed, browsed and
    // preset paths alike.
    connect(ok, &QPushButton::clicked, this, &ExportImg::accept);
}

void ExportImg::setSavePath(const QString& folder)
{
    m_folder->setText(folder);
}

// The engine does not list a document's embedded images yet: the export says so rather
// than writing nothing and reporting success.
void ExportImg::accept()
{
    // The text can be typed freely, so it must name an existing directory; a path to a file or to
    // a missing folder is turned down with the same message as an empty one.
    if (m_folder->text().isEmpty() || !QFileInfo(m_folder->text()).isDir()) {
        FVMessageBox::information(this, tr("提示"), tr("请选择保存路径！"), FVMessageBox::Ok,
                                  FVMessageBox::Information);
        return;
    }
    FVMessageBox::information(this, tr("导出失败"), tr("无法读取文档中的嵌入图片"), FVMessageBox::Ok,
                              FVMessageBox::Information);
}
