#pragma once
// What the page dialogs share: the active window's page count and document, the button
// styling and the insert-position group, written once for every form that carries it.
#include <QButtonGroup>
#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

class FVDialog;
class FVDocument;
class FVMainWindow;

namespace pagedlg {

// Page count of the main window's active child window ("getPageCount"); 0 without one.
int activePageCount(FVMainWindow* mainWindow);
// Document of the active OFD or fixed window; null without one. Not owned.
FVDocument* activeDocument(FVMainWindow* mainWindow);
// Theme style sheet and the fixed 94 x 34 buttons of every page dialog.
void applyDialogSkin(FVDialog* dlg, QPushButton* ok, QPushButton* cancel);
// "错误" / "请指定插入位置！" with one OK button; the dialog stays open.
void refusePosition(QWidget* parent);

// The insert-position group: the three choices in one exclusive group and the page field
// limited to 1..count. tailWhenNone: with no current page, "文档末尾" is preset.
template <class Ui>
void setupPosition(Ui* ui, QObject* owner, int page, int count, bool tailWhenNone)
{
    auto* group = new QButtonGroup(owner);
    group->addButton(ui->insertAssign);
    group->addButton(ui->insertHead);
    group->addButton(ui->insertTail);
    if (page > 0 || !tailWhenNone)
        ui->assignPage->setText(QString::number(page));
    else
        ui->insertTail->setChecked(true);
    ui->pageCount->setText(QObject::tr("（共%1页）").arg(count));
    ui->assignPage->setValidator(new QIntValidator(1, count, owner));
}

// Picking "文档开头" or "文档末尾" sets "之前" or "之后" with it, so that the pick means the very
// start or end; the user may still change the side afterwards.
template <class Ui>
void sideFollowsEnds(Ui* ui)
{
    QObject::connect(ui->insertHead, &QRadioButton::toggled, ui->location, [ui](bool on) {
        if (on)
            ui->location->setCurrentIndex(0);
    });
    QObject::connect(ui->insertTail, &QRadioButton::toggled, ui->location, [ui](bool on) {
        if (on)
            ui->location->setCurrentIndex(1);
    });
}

// The chosen page before the before/after step: 1, count or the typed page (0 when empty).
template <class Ui>
int chosenPage(Ui* ui, int count)
{
    if (ui->insertHead->isChecked())
        return 1;
    if (ui->insertTail->isChecked())
        return count;
    return ui->assignPage->text().toInt();
}

// True when "指定页面：" is on with an empty field.
template <class Ui>
bool assignedPageMissing(Ui* ui)
{
    return ui->insertAssign->isChecked() && ui->assignPage->text().isEmpty();
}

// True when the chosen page is missing or outside 1..count: the document has no such page
// to insert before or after.
template <class Ui>
bool positionRefused(Ui* ui, int count)
{
    const int n = chosenPage(ui, count);
    return assignedPageMissing(ui) || n < 1 || n > count;
}

// The source half of the file dialogs: the path, the page-range choice in one group, and
// the partial range offered only for OFD and PDF sources.
bool offersPartialRange(const QString& path);
QString pickSourceFile(QWidget* parent);

template <class Ui>
void setupSource(Ui* ui, QObject* owner, const QString& path)
{
    auto* group = new QButtonGroup(owner);
    group->addButton(ui->allPage);
    group->addButton(ui->partPage);
    ui->file->setText(path);
}

template <class Ui>
void sourceChanged(Ui* ui, const QString& path)
{
    const bool partial = offersPartialRange(path);
    ui->partPageGroup->setEnabled(partial);
    if (!partial)
        ui->allPage->setChecked(true);
}

template <class Ui>
void chooseSource(Ui* ui, QWidget* parent)
{
    const QString path = pickSourceFile(parent);
    if (!path.isEmpty())
        ui->file->setText(path);
}

// "*" for all pages, else the range exactly as typed.
template <class Ui>
QString pageDescOf(Ui* ui)
{
    return ui->allPage->isChecked() ? QStringLiteral("*") : ui->pageDesc->text();
}

} // namespace pagedlg
