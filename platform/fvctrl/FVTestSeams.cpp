/*
 * Keeps one process-wide set of prepared answers and logs, so that code asking for a message box,
 * dialog, file, color or menu choice can be driven without a user. Answers are queued through the
 * outer functions and taken first in, first out through detail, whose record functions fill the
 * logs that the getters return. One mutex guards all of it, and reset returns everything to the
 * empty start.
 */
#include "FVTestSeams.h"

#include <QMutex>
#include <QMutexLocker>
#include <QQueue>

namespace FVTestSeams {

namespace {
struct State
{
    QMutex mutex;
    QQueue<QPair<int, int>> boxAnswers;
    QList<MessageBoxRecord> boxes;
    QQueue<int> dialogResults;
    std::function<void(FVDialog*)> dialogHook;
    QStringList dialogs;
    QQueue<QStringList> fileAnswers;
    QList<FilePickerRecord> pickers;
    QQueue<QColor> colorAnswers;
    QList<QColor> colorRequests;
    QQueue<QString> menuAnswers;
    QDateTime clock;
    QStringList menus;
};

// A function-local static is created on first use, and C++ makes that initialization thread-safe,
// so the mutex exists before any caller locks it.
State& state()
{
    static State s;
    return s;
}
} // namespace

void queueMessageBoxAnswer(int button, int remember)
{
    QMutexLocker lock(&state().mutex);
    state().boxAnswers.enqueue(qMakePair(button, remember));
}

int pendingMessageBoxAnswers()
{
    QMutexLocker lock(&state().mutex);
    return state().boxAnswers.size();
}

// Returns a copy made under the lock, so the caller can go through it while other threads go on
// recording.
QList<MessageBoxRecord> messageBoxes()
{
    QMutexLocker lock(&state().mutex);
    return state().boxes;
}

// With nothing recorded the result is a default-constructed record, not an error.
MessageBoxRecord lastMessageBox()
{
    QMutexLocker lock(&state().mutex);
    return state().boxes.isEmpty() ? MessageBoxRecord() : state().boxes.last();
}

void queueDialogResult(int result)
{
    QMutexLocker lock(&state().mutex);
    state().dialogResults.enqueue(result);
}

int pendingDialogResults()
{
    QMutexLocker lock(&state().mutex);
    return state().dialogResults.size();
}

// Replaces the previous hook; an empty function removes it.
void setDialogHook(std::function<void(FVDialog*)> hook)
{
    QMutexLocker lock(&state().mutex);
    state().dialogHook = std::move(hook);
}

QStringList dialogs()
{
    QMutexLocker lock(&state().mutex);
    return state().dialogs;
}

// Takes no lock itself, since queueFileAnswers locks the same non-recursive mutex and a second
// lock here would deadlock. An empty path is queued as an empty list, which still counts as an
// answer.
void queueFileAnswer(const QString& path)
{
    queueFileAnswers(path.isEmpty() ? QStringList() : QStringList{path});
}

// The whole list answers one request: queuing two paths here adds one pending answer, not two.
void queueFileAnswers(const QStringList& paths)
{
    QMutexLocker lock(&state().mutex);
    state().fileAnswers.enqueue(paths);
}

int pendingFileAnswers()
{
    QMutexLocker lock(&state().mutex);
    return state().fileAnswers.size();
}

QList<FilePickerRecord> filePickers()
{
    QMutexLocker lock(&state().mutex);
    return state().pickers;
}

void queueColorAnswer(const QColor& color)
{
    QMutexLocker lock(&state().mutex);
    state().colorAnswers.enqueue(color);
}

int pendingColorAnswers()
{
    QMutexLocker lock(&state().mutex);
    return state().colorAnswers.size();
}

QList<QColor> colorRequests()
{
    QMutexLocker lock(&state().mutex);
    return state().colorRequests;
}

void queueMenuAnswer(const QString& key)
{
    QMutexLocker lock(&state().mutex);
    state().menuAnswers.enqueue(key);
}

int pendingMenuAnswers()
{
    QMutexLocker lock(&state().mutex);
    return state().menuAnswers.size();
}

QStringList menus()
{
    QMutexLocker lock(&state().mutex);
    return state().menus;
}

// Clears under a single lock, so no other thread sees a half-reset state. The null clock makes
// now() follow the system again.
void reset()
{
    QMutexLocker lock(&state().mutex);
    State& s = state();
    s.boxAnswers.clear();
    s.boxes.clear();
    s.dialogResults.clear();
    s.dialogHook = nullptr;
    s.dialogs.clear();
    s.fileAnswers.clear();
    s.pickers.clear();
    s.colorAnswers.clear();
    s.colorRequests.clear();
    s.menuAnswers.clear();
    s.menus.clear();
    s.clock = QDateTime();
}

void setClock(const QDateTime& localTime)
{
    QMutexLocker lock(&state().mutex);
    state().clock = localTime;
}

// A valid clock is returned unchanged on each call and does not advance; an invalid one means the
// current system time.
QDateTime now()
{
    QMutexLocker lock(&state().mutex);
    return state().clock.isValid() ? state().clock : QDateTime::currentDateTime();
}

namespace detail {

// False means nothing was queued, and the outputs are left untouched. Otherwise the oldest answer
// is consumed even if both pointers are null: after queuing 1 and then 2, the first call yields 1.
bool takeMessageBoxAnswer(int* button, int* remember)
{
    QMutexLocker lock(&state().mutex);
    if (state().boxAnswers.isEmpty())
        return false;
    const auto a = state().boxAnswers.dequeue();
    if (button)
        *button = a.first;
    if (remember)
        *remember = a.second;
    return true;
}

void recordMessageBox(const MessageBoxRecord& r)
{
    QMutexLocker lock(&state().mutex);
    state().boxes.append(r);
}

bool takeDialogResult(int* result)
{
    QMutexLocker lock(&state().mutex);
    if (state().dialogResults.isEmpty())
        return false;
    const int r = state().dialogResults.dequeue();
    if (result)
        *result = r;
    return true;
}

void runDialogHook(FVDialog* dlg)
{
    std::function<void(FVDialog*)> hook;
    {
        QMutexLocker lock(&state().mutex);
        // Working on a copy also keeps the hook alive if it replaces itself or calls reset while
        // running.
        hook = state().dialogHook;
    }
    // Called unlocked: the hook may queue further answers.
    if (hook)
        hook(dlg);
}

void recordDialog(const QString& title)
{
    QMutexLocker lock(&state().mutex);
    state().dialogs.append(title);
}

// True with an empty list differs from false: the first is a queued answer without paths, the
// second means no answer was queued.
bool takeFileAnswer(QStringList* answer)
{
    QMutexLocker lock(&state().mutex);
    if (state().fileAnswers.isEmpty())
        return false;
    const QStringList a = state().fileAnswers.dequeue();
    if (answer)
        *answer = a;
    return true;
}

void recordFilePicker(const FilePickerRecord& r)
{
    QMutexLocker lock(&state().mutex);
    state().pickers.append(r);
}

bool takeColorAnswer(QColor* color)
{
    QMutexLocker lock(&state().mutex);
    if (state().colorAnswers.isEmpty())
        return false;
    const QColor c = state().colorAnswers.dequeue();
    if (color)
        *color = c;
    return true;
}

void recordColorRequest(const QColor& initial)
{
    QMutexLocker lock(&state().mutex);
    state().colorRequests.append(initial);
}

bool takeMenuAnswer(QString* key)
{
    QMutexLocker lock(&state().mutex);
    if (state().menuAnswers.isEmpty())
        return false;
    const QString k = state().menuAnswers.dequeue();
    if (key)
        *key = k;
    return true;
}

void recordMenu(const QString& actions)
{
    QMutexLocker lock(&state().mutex);
    state().menus.append(actions);
}

} // namespace detail
} // namespace FVTestSeams
