/*
 * Asks the user what to do when another program has changed the file on disk, and turns the
 * pressed button into an Answer; saving is left to the caller.
 */
#include "FVChangedFile.h"

#include "FVMessageBox.h"

#include <QCoreApplication>
#include <QDir>

namespace FVChangedFile {

// The standard buttons only carry the choice: Yes stands for replacing the file, No for saving
// elsewhere.
Answer ask(QWidget* parent, const QString& path)
{
    FVMessageBox box(parent);
    box.setStandardButtons(FVMessageBox::Yes | FVMessageBox::No | FVMessageBox::Cancel);
    box.setButtonText(FVMessageBox::Yes, QCoreApplication::translate("FVChangedFile", "保存整个文档"));
    box.setButtonText(FVMessageBox::No, QCoreApplication::translate("FVChangedFile", "另存为"));
    box.setButtonText(FVMessageBox::Cancel, QCoreApplication::translate("FVChangedFile", "取消"));
    box.setIcon(FVMessageBox::Information);
    box.setText(QCoreApplication::translate("FVChangedFile", "提示"),
                QCoreApplication::translate("FVChangedFile",
                                            "文件“%1”已被其他程序修改。\n保存整个文档将以当前文档替换它，"
                                            "其他程序所做的修改将丢失。")
                    .arg(QDir::toNativeSeparators(path)));
    switch (box.doModel()) {
    case FVMessageBox::Yes: return SaveWhole;
    case FVMessageBox::No: return SaveAs;
    // Any other result counts as Cancel, so the file is replaced only on an explicit Yes.
    default: return Cancel;
    }
}

} // namespace FVChangedFile
