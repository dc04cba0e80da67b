/*
 * Supplies the stamp dialogs with ready-styled rows, buttons and labels, and with a shared delete
 * question; it keeps no state. The layouts and widgets it makes have no parent, so the caller must
 * place them in its dialog, which then owns them. The OK button is recognised by its object name
 * alone: okRow sets that name and settleDefaultButton searches for it among the dialog's children,
 * so settleDefaultButton has to run after the dialog's content is built.
 */
#include "FVStampWidgets.h"

#include "FVFixedChildFrame.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVPushButton.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QCoreApplication>
#include <QPushButton>
#include <QTreeWidget>

namespace stampwidgets {

FVFixedChildFrame* prepareDialog(QWidget* dialog, FVMainWindow* mainWindow)
{
    FVTool::setModelSkin(dialog, FVThemeManager::instance()->theme()->resource(QStringLiteral("dialog/dialog.qss")));
    // qobject_cast passes null through, so having no active child and having one of another type
    // both answer null.
    return mainWindow ? qobject_cast<FVFixedChildFrame*>(mainWindow->activeMdiChild()) : nullptr;
}

int confirmDelete(QWidget* dialog, QTreeWidget* list, const QString& noneText, const QString& question)
{
    const QString title = QCoreApplication::translate("FVStampLibrary", "提示");
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty()) {
        FVMessageBox::information(dialog, title, noneText, FVMessageBox::Ok, FVMessageBox::Information);
        return -2;
    }
    if (FVMessageBox::information(dialog, title, question, FVMessageBox::Yes | FVMessageBox::No,
                                  FVMessageBox::Information)
        != FVMessageBox::Yes)
        return -2;
    // The index comes from the item's Qt::UserRole data in column 0, not from the row's position,
    // so whoever fills the tree must store it there.
    return selected.first()->data(0, Qt::UserRole).toInt();
}

FVPushButton* iconButton(const QString& themeIcon, const QString& toolTip)
{
    auto* b = new FVPushButton;
    b->setSize(12, 12);
    b->setColor(QColor(245, 245, 245));
    b->setHoverColor(QColor(200, 200, 200));
    b->setPadding(4, 4, 4, 4);
    const QPixmap icon(FVThemeManager::instance()->theme()->resource(themeIcon));
    // A picture that cannot be read gives a null pixmap; the button then keeps its size and tool
    // tip but shows no icon.
    if (!icon.isNull())
        b->setIcon(icon.scaled(b->iconSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    b->setToolTip(toolTip);
    return b;
}

QHBoxLayout* headerRow(const QString& title, FVPushButton* add, FVPushButton* remove, int trailing)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(title), 2);
    row->addStretch(1);
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch(trailing);
    return row;
}

QLabel* previewSquare(int side)
{
    auto* label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    // One arg() call fills every %1, so all four limits get the same scaled side. The selector
    // matches only inside a QDialog; setFixedSize below does not depend on it.
    label->setStyleSheet(QStringLiteral("QDialog QLabel{border:0px solid #A8AEC0; border-radius:3px; "
                                        "min-height:%1; max-height:%1; min-width:%1; max-width:%1; "
                                        "color:#333333; background-color:#f5f5f5; }")
                             .arg(FVUtil_scalePixel(side)));
    label->setFixedSize(FVUtil_scalePixel(side), FVUtil_scalePixel(side));
    return label;
}

QHBoxLayout* okRow(QPushButton* ok)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(FVUtil_scalePixel(5));
    row->addStretch();
    ok->setObjectName(QStringLiteral("dlgOK"));
    row->addWidget(ok);
    return row;
}

void settleDefaultButton(QWidget* dialog)
{
    // Qt makes push buttons inside a QDialog auto-default, which lets a focused button take over
    // Enter; hence the flag is cleared on the others as well as set on OK.
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        const bool ok = b->objectName() == QLatin1String("dlgOK");
        b->setAutoDefault(ok);
        b->setDefault(ok);
    }
}

void setFullText(QLineEdit* field, const QString& text)
{
    // QLineEdit cuts text to its limit, so the order matters. For "abcde" the limit first rises to
    // 5, otherwise only "abc" would go in. A text of up to 3 characters goes in before the limit
    // drops, so the old, longer text is never the one being cut.
    if (text.size() > 3) {
        field->setMaxLength(text.size());
        field->setText(text);
    } else {
        field->setText(text);
        field->setMaxLength(3);
    }
}

} // namespace stampwidgets
