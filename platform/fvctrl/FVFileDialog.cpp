#include "FVFileDialog.h"
#include "FVCtrlLog.h"

#include "FVTestSeams.h"

#include <QAction>
#include <QColorDialog>
#include <QFileDialog>
#include <QMenu>

namespace {
using FVTestSeams::FilePickerKind;

QStringList runPicker(FilePickerKind kind, QWidget* parent, const QString& title, const QString& dir,
                      const QString& filter, QString* selectedFilter)
{
    FVTestSeams::FilePickerRecord rec;
    rec.kind = kind;
    rec.title = title;
    rec.dir = dir;
    rec.filter = filter;
    QStringList answer;
    if (!FVTestSeams::detail::takeFileAnswer(&answer)) {
        switch (kind) {
        case FVTestSeams::OpenFile: {
            const QString p = QFileDialog::getOpenFileName(parent, title, dir, filter, selectedFilter);
            if (!p.isEmpty())
                answer << p;
            break;
        }
        case FVTestSeams::OpenFiles:
            answer = QFileDialog::getOpenFileNames(parent, title, dir, filter, selectedFilter);
            break;
        case FVTestSeams::Folder: {
            const QString p = QFileDialog::getExistingDirectory(parent, title, dir, QFileDialog::ShowDirsOnly);
            if (!p.isEmpty())
                answer << p;
            break;
        }
        case FVTestSeams::SaveFile: {
            // No default suffix: the caller decides about the extension.
            const QString p = QFileDialog::getSaveFileName(parent, title, dir, filter, selectedFilter);
            if (!p.isEmpty())
                answer << p;
            break;
        }
        }
    }
    answer.removeAll(QString());
    rec.answer = answer;
    FVTestSeams::detail::recordFilePicker(rec);
    return answer;
}

QString first(const QStringList& l) { return l.isEmpty() ? QString() : l.first(); }

QAction* findAction(QMenu* menu, const QString& key)
{
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        QString text = a->text();
        text.remove(QLatin1Char('&'));
        if (a->objectName() == key || text == key)
            return a;
        if (a->menu()) {
            if (QAction* sub = findAction(a->menu(), key))
                return sub;
        }
    }
    return nullptr;
}
} // namespace

QString getOpenFileName(QWidget* parent, const char* title, const QString& dir, const QString& filter,
                        QString* selectedFilter)
{
    return getOpenFileName(parent, QString::fromUtf8(title), dir, filter, selectedFilter);
}

QString getOpenFileName(QWidget* parent, const QString& title, const QString& dir, const QString& filter,
                        QString* selectedFilter)
{
    return first(runPicker(FVTestSeams::OpenFile, parent, title, dir, filter, selectedFilter));
}

QStringList getOpenFileNames(QWidget* parent, const char* title, const QString& dir, const QString& filter,
                             QString* selectedFilter)
{
    return getOpenFileNames(parent, QString::fromUtf8(title), dir, filter, selectedFilter);
}

QStringList getOpenFileNames(QWidget* parent, const QString& title, const QString& dir,
                             const QString& filter, QString* selectedFilter)
{
    return runPicker(FVTestSeams::OpenFiles, parent, title, dir, filter, selectedFilter);
}

QString getSaveFileName(QWidget* parent, const char* title, const QString& defaultPath, const QString& filter,
                        QString* selectedFilter)
{
    return getSaveFileName(parent, QString::fromUtf8(title), defaultPath, filter, selectedFilter);
}

QString getSaveFileName(QWidget* parent, const QString& title, const QString& defaultPath,
                        const QString& filter, QString* selectedFilter)
{
    return first(runPicker(FVTestSeams::SaveFile, parent, title, defaultPath, filter, selectedFilter));
}

QColor FVGetColor(const QColor& initial, QWidget* parent, const QString& title)
{
    FVTestSeams::detail::recordColorRequest(initial);
    QColor answer;
    if (FVTestSeams::detail::takeColorAnswer(&answer))
        return answer;
    return QColorDialog::getColor(initial, parent, title);
}

QAction* FVExecMenu(QMenu* menu, const QPoint& pos)
{
    if (!menu)
        return nullptr;
    QStringList texts;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator())
            texts << a->text().remove(QLatin1Char('&'));
    }
    FVTestSeams::detail::recordMenu(texts.join(QLatin1Char('|')));
    QString key;
    if (!FVTestSeams::detail::takeMenuAnswer(&key))
        return menu->exec(pos);
    if (key.isEmpty())
        return nullptr;
    QAction* a = findAction(menu, key);
    if (!a || !a->isEnabled()) {
        qCWarning(lcFvctrl, "FVExecMenu: no enabled action \"%s\" in the menu", qPrintable(key));
        return nullptr;
    }
    // As QMenu::exec does; the menus report the trigger themselves.
    a->activate(QAction::Trigger);
    return a;
}

QString getExistingDirectory(QWidget* parent, const QString& title, const QString& dir)
{
    return first(runPicker(FVTestSeams::Folder, parent, title, dir, QString(), nullptr));
}
