/*
 * Collects two file paths and a comparison kind from the user. The browse buttons fill the two
 * path fields through one shared file prompt, and the OK button goes through accept(), which
 * refuses to close while either field is empty. The caller reads the choices back from the form's
 * widgets, which hold the only copy, so it must do so before the dialog is destroyed.
 */
#include "InputFromFileDialog.h"

#include "FVFileDialog.h"
#include "FVGlobalManager.h"
#include "FVMessageBox.h"
#include "FVThemeManager.h"
#include "FVUtil.h"
#include "ui_InputFromFileDialog.h"

#include <QDir>
#include <QFileInfo>

namespace {

QRect scaled(int x, int y, int w, int h)
{
    return QRect(FVUtil_scalePixel(x), FVUtil_scalePixel(y), FVUtil_scalePixel(w), FVUtil_scalePixel(h));
}

} // namespace

InputFromFileDialog::InputFromFileDialog(QWidget* parent) : FVDialog(parent), ui(new Ui_InputFromFileDialog)
{
    // Also connects the on_..._clicked slots by object name, so renaming a button in the form cuts
    // it off from its slot.
    ui->setupUi(this);
    resize(FVUtil_scalePixel(450), FVUtil_scalePixel(350));
    ui->selectFileLabel->setGeometry(scaled(50, 80, 160, 30));
    ui->selectFile->setGeometry(scaled(320, 114, 75, 22));
    ui->saveFile->setGeometry(scaled(320, 194, 75, 22));
    ui->saveFileLabel->setGeometry(scaled(50, 160, 160, 30));
    ui->dlgOK->setGeometry(scaled(300, 290, 100, 40));
    ui->saveFilename->setGeometry(scaled(50, 194, 260, 22));
    ui->selectFilename->setGeometry(scaled(50, 114, 260, 22));
    ui->imagetype->setGeometry(scaled(50, 260, 89, 16));
    ui->texttype->setGeometry(scaled(160, 260, 89, 16));
    ui->label->setGeometry(scaled(50, 230, 151, 21));
    // Makes text comparison the default: compareType() gives 2 until the image button is checked.
    ui->texttype->setChecked(true);
    // The form places its widgets on the dialog itself; an empty body below them keeps the
    // title bar at the top.
    auto* body = new QWidget;
    setCentralWidget(body);
    body->lower();
    FVTool::setModelSkin(this, FVThemeManager::instance()->theme()->resource(QStringLiteral("dialog/dialog.qss")));
}

InputFromFileDialog::~InputFromFileDialog() { delete ui; }

QString InputFromFileDialog::fileName() const { return ui->selectFilename->text(); }

QString InputFromFileDialog::saveFileName() const { return ui->saveFilename->text(); }

int InputFromFileDialog::compareType() const { return ui->imagetype->isChecked() ? 1 : 2; }

void InputFromFileDialog::setFileName(const QString& path) { ui->selectFilename->setText(path); }

QString InputFromFileDialog::askForFile()
{
    return getOpenFileName(this, tr("打开文件"), FVGlobalManager::instance()->lastOpenFilePath(),
                           tr("版式文档(*.ofd *.pdf)"), nullptr);
}

void InputFromFileDialog::on_selectFile_clicked()
{
    const QString path = askForFile();
    // A cancelled prompt leaves both the earlier path and the remembered folder as they were.
    if (path.isEmpty())
        return;
    // askForFile() starts from this folder, so the prompt for the second document opens where the
    // source was found.
    FVGlobalManager::instance()->setLastOpenFilePath(QFileInfo(path).absoluteDir().path());
    ui->selectFilename->setText(path);
}

void InputFromFileDialog::on_saveFile_clicked()
{
    // Only the source moves the remembered folder.
    const QString path = askForFile();
    if (!path.isEmpty())
        ui->saveFilename->setText(path);
}

void InputFromFileDialog::on_dlgOK_clicked() { accept(); }

void InputFromFileDialog::accept()
{
    // Tests only that both fields hold text; whether the files exist or can be opened is not
    // looked at here.
    if (ui->selectFilename->text().isEmpty() || ui->saveFilename->text().isEmpty()) {
        FVMessageBox::information(this, tr("错误"), tr("请选择文件！"), FVMessageBox::Ok, 1);
        return;
    }
    FVDialog::accept();
}
