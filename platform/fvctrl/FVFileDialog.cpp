#include "FVFileDialog.h"
#include "FVCtrlLog.h"
#include "FVMessageBox.h"

#include "FVTestSeams.h"

#include <QAction>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMutex>

namespace {
using FVTestSeams::FilePickerKind;

// The last path a save picker's user agreed to have replaced; cleared by the next picker.
QString g_agreedReplace;

QString tr(const char* text) { return QCoreApplication::translate("FVFileDialog", text); }

// The suffixes of one filter entry ("图片(*.jpg *.jpeg)": jpg, jpeg). Empty when the entry
// names any file ("*", "*.*") or has no pattern list.
QStringList entrySuffixes(const QString& entry)
{
    const int open = entry.lastIndexOf(QLatin1Char('(')), close = entry.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open)
        return {};
    QStringList suffixes;
    for (const QString& pattern : entry.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString suffix = pattern.startsWith(QLatin1String("*.")) ? pattern.mid(2) : QString();
        if (suffix.isEmpty() || suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?')))
            return {};
        suffixes << suffix;
    }
    return suffixes;
}

// `path` as the file the user meant: a name that does not end in a suffix of the filter's
// ("pack", "minutes.v2", "报告v1.2") gets the chosen entry's first one, so that the file saved
// is one the suite opens again. A name ending in another entry's suffix keeps it, and that
// entry becomes `chosen`. Entries naming any file leave the name as typed.
QString withFilterSuffix(const QString& path, const QString& filter, QString* chosen)
{
    const QStringList add = entrySuffixes(*chosen);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (path.isEmpty() || add.isEmpty() || name.isEmpty())
        return path;
    // A leading dot starts a hidden name, not a suffix.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString typed = dot > 0 ? name.mid(dot + 1) : QString();
    if (!typed.isEmpty()) {
        for (const QString& entry : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
            if (entrySuffixes(entry).contains(typed, Qt::CaseInsensitive)) {
                *chosen = entry;
                return path;
            }
        }
    }
    return path + (path.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + add.first();
}

// True when nothing is at `path` or the user agreed to replace it.
bool mayReplace(QWidget* parent, const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    const int answer = FVMessageBox::information(parent, tr("提示"),
                                                 tr("文件已存在：\n%1\n是否替换？").arg(QDir::toNativeSeparators(path)),
                                                 FVMessageBox::Yes | FVMessageBox::No, FVMessageBox::Information);
    if (answer != FVMessageBox::Yes)
        return false;
    g_agreedReplace = QFileInfo(path).absoluteFilePath();
    return true;
}

// Where writes headed for a private place go instead.
struct PickerFallback {
    QMutex mutex;
    std::function<QString()> folder;
};

PickerFallback& pickerFallback()
{
    static PickerFallback p;
    return p;
}

// The user's own folder for a write that was headed for a private one.
QString fallbackFolder()
{
    std::function<QString()> fallback;
    {
        QMutexLocker lock(&pickerFallback().mutex);
        fallback = pickerFallback().folder;
    }
    const QString folder = fallback ? fallback() : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || FVIsPrivatePath(folder))
        return QDir::homePath();
    return folder;
}

// Where a picker starts: a save or folder picker headed for a private place starts in the
// fallback folder instead, a save picker with the same file name.
QString publicStart(FilePickerKind kind, const QString& dir)
{
    if ((kind != FVTestSeams::SaveFile && kind != FVTestSeams::Folder) || dir.isEmpty() || !FVIsPrivatePath(dir))
        return dir;
    const QFileInfo fi(dir);
    if (kind == FVTestSeams::Folder || fi.isDir() || fi.fileName().isEmpty())
        return fallbackFolder();
    return fallbackFolder() + QLatin1Char('/') + fi.fileName();
}

// Tells the user that `path` would be removed with its document.
void refusePrivate(QWidget* parent, const QString& path)
{
    FVMessageBox::information(
        parent, tr("提示"),
        tr("“%1”是临时位置，关闭文档后其中的文件会被删除。\n请选择其他位置。").arg(QDir::toNativeSeparators(path)),
        FVMessageBox::Ok, FVMessageBox::Information);
}

// One showing of the picker, with the system's dialog.
QStringList askPerson(FilePickerKind kind, QWidget* parent, const QString& title, const QString& dir,
                      const QString& filter, QString* selectedFilter, QString* chosen)
{
    QStringList answer;
    switch (kind) {
    case FVTestSeams::OpenFile:
        answer << QFileDialog::getOpenFileName(parent, title, dir, filter, selectedFilter);
        break;
    case FVTestSeams::OpenFiles:
        answer = QFileDialog::getOpenFileNames(parent, title, dir, filter, selectedFilter);
        break;
    case FVTestSeams::Folder:
        answer << QFileDialog::getExistingDirectory(parent, title, dir, QFileDialog::ShowDirsOnly);
        break;
    case FVTestSeams::SaveFile:
        // The name as typed: the replace question comes once the suffix is known.
        answer << QFileDialog::getSaveFileName(parent, title, dir, filter, chosen, QFileDialog::DontConfirmOverwrite);
        break;
    }
    answer.removeAll(QString());
    return answer;
}

QStringList runPicker(FilePickerKind kind, QWidget* parent, const QString& title, const QString& dir,
                      const QString& filter, QString* selectedFilter)
{
    g_agreedReplace.clear();
    // The save picker's chosen filter entry; the caller's wish, if any, first.
    QString chosen = selectedFilter ? *selectedFilter : QString();
    QString start = publicStart(kind, dir);
    bool scripted = false;
    for (bool again = false;; again = true) {
        FVTestSeams::FilePickerRecord rec;
        rec.kind = kind;
        rec.title = title;
        rec.dir = start;
        rec.filter = filter;
        // Shown again where no person answers (a scripted run whose answers are spent, the
        // service): cancelled, never waiting.
        if (again && (scripted ? FVTestSeams::pendingFileAnswers() == 0 : FVMessageBox::serviceMode())) {
            FVTestSeams::detail::recordFilePicker(rec);
            return {};
        }
        QStringList answer;
        scripted = FVTestSeams::detail::takeFileAnswer(&answer);
        if (scripted)
            answer.removeAll(QString());
        else
            answer = askPerson(kind, parent, title, start, filter, selectedFilter, &chosen);
        if (kind == FVTestSeams::SaveFile && !answer.isEmpty()) {
            if (chosen.isEmpty())
                chosen = filter.section(QStringLiteral(";;"), 0, 0);
            answer = QStringList{withFilterSuffix(answer.first(), filter, &chosen)};
        }
        if (selectedFilter && kind == FVTestSeams::SaveFile && !chosen.isEmpty())
            *selectedFilter = chosen;
        rec.answer = answer;
        FVTestSeams::detail::recordFilePicker(rec);
        if ((kind != FVTestSeams::SaveFile && kind != FVTestSeams::Folder) || answer.isEmpty())
            return answer;
        // Refused or declined: the picker comes back for another place or name.
        if (FVIsPrivatePath(answer.first())) {
            refusePrivate(parent, answer.first());
            start = publicStart(kind, answer.first());
            continue;
        }
        if (kind == FVTestSeams::SaveFile && !mayReplace(parent, answer.first())) {
            start = answer.first();
            continue;
        }
        return answer;
    }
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

bool FVReplaceAgreed(const QString& path)
{
    if (path.isEmpty() || g_agreedReplace.isEmpty() || QFileInfo(path).absoluteFilePath() != g_agreedReplace)
        return false;
    g_agreedReplace.clear();
    return true;
}

void FVSetPickerFallbackFolder(std::function<QString()> folder)
{
    QMutexLocker lock(&pickerFallback().mutex);
    pickerFallback().folder = std::move(folder);
}
