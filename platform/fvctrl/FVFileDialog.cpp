#include "FVFileDialog.h"
#include "FVCtrlLog.h"

#include "FVTestSeams.h"

#include <QAction>
#include <QColorDialog>
#include <QFileDialog>
#include <QMenu>

namespace {
using FVTestSeams::FilePickerKind;

// `path` with the first suffix of the chosen filter entry ("封装包(*.opg)") appended when its name
// has no suffix at all, so that the file saved is one the suite opens again. A suffix the user
// typed stays, and entries naming any file ("*", "*.*") leave the name as it was typed.
QString withFilterSuffix(const QString& path, const QString& entry)
{
    const int open = entry.lastIndexOf(QLatin1Char('(')), close = entry.lastIndexOf(QLatin1Char(')'));
    if (path.isEmpty() || open < 0 || close < open)
        return path;
    const QString pattern = entry.mid(open + 1, close - open - 1).section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    const QString suffix = pattern.startsWith(QLatin1String("*.")) ? pattern.mid(2) : QString();
    if (suffix.isEmpty() || suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?')))
        return path;
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // A leading dot starts a hidden name, not a suffix.
    if (name.isEmpty() || name.indexOf(QLatin1Char('.'), 1) > 0)
        return path;
    return path + QLatin1Char('.') + suffix;
}

QStringList runPicker(FilePickerKind kind, QWidget* parent, const QString& title, const QString& dir,
                      const QString& filter, QString* selectedFilter)
{
    FVTestSeams::FilePickerRecord rec;
    rec.kind = kind;
    rec.title = title;
    rec.dir = dir;
    rec.filter = filter;
    QStringList answer;
    // The save picker's chosen filter entry; the caller's wish, if any, first.
    QString chosen = selectedFilter ? *selectedFilter : QString();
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
            const QString p = QFileDialog::getSaveFileName(parent, title, dir, filter, &chosen);
            if (!p.isEmpty())
                answer << p;
            break;
        }
        }
    }
    answer.removeAll(QString());
    if (kind == FVTestSeams::SaveFile && !answer.isEmpty()) {
        if (chosen.isEmpty())
            chosen = filter.section(QStringLiteral(";;"), 0, 0);
        answer[0] = withFilterSuffix(answer[0], chosen);
    }
    if (selectedFilter && kind == FVTestSeams::SaveFile && !chosen.isEmpty())
        *selectedFilter = chosen;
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
