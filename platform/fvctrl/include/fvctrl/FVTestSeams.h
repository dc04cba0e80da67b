#pragma once
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class FVDialog;

// Scripted answers for the kit's modal UI, so that headless tests never wait on a person.
// Production code only asks whether an answer is queued; with an empty queue the real UI runs.
namespace FVTestSeams {

// ---- message boxes ----
struct MessageBoxRecord
{
    QString title;
    QString text;
    int buttons = 0;       // the offered StandardButtons
    int answer = 0;        // the button that closed the box, 0 when closed otherwise
    bool withRemember = false;
    bool remember = false; // final state of the "remember" check box
    bool serviceMode = false;
};
// The next box takes the first queued answer (a StandardButton value, or 0 for the close box).
// remember: -1 leaves the check box as it is, 0/1 sets it before the box closes.
void queueMessageBoxAnswer(int button, int remember = -1);
int pendingMessageBoxAnswers();
QList<MessageBoxRecord> messageBoxes();
MessageBoxRecord lastMessageBox();

// ---- FVDialog::doModel ----
// Results for the next doModel() calls (1 accept, 0 reject). The hook sees the dialog just
// before it closes, so a test can fill its fields.
void queueDialogResult(int result);
int pendingDialogResults();
void setDialogHook(std::function<void(FVDialog*)> hook);
// Window titles of the dialogs answered so far.
QStringList dialogs();

// ---- file pickers ----
enum FilePickerKind { OpenFile, OpenFiles, SaveFile, Folder };
struct FilePickerRecord
{
    FilePickerKind kind = OpenFile;
    QString title;
    QString dir;
    QString filter;
    QStringList answer;
};
// The next picker takes the first queued answer; an empty list (or empty path) means cancel.
void queueFileAnswer(const QString& path);
void queueFileAnswers(const QStringList& paths);
int pendingFileAnswers();
QList<FilePickerRecord> filePickers();

// ---- colour chooser ----
// An invalid colour means cancel.
void queueColorAnswer(const QColor& color);
int pendingColorAnswers();
QList<QColor> colorRequests(); // the initial colours asked with

// ---- context menus ----
// The next menu triggers the action whose objectName or text (without '&') equals key;
// an empty key dismisses it.
void queueMenuAnswer(const QString& key);
int pendingMenuAnswers();
QStringList menus(); // per menu, its action texts joined by '|'

// ---- clock ----
// A fixed local time that now() answers instead of the real clock; invalid: the real clock.
void setClock(const QDateTime& localTime);
// The current local time, or the fixed one.
QDateTime now();

// Clears every queue, record and hook, and the fixed clock.
void reset();

// ---- used by the kit ----
namespace detail {
bool takeMessageBoxAnswer(int* button, int* remember);
void recordMessageBox(const MessageBoxRecord& r);
bool takeDialogResult(int* result);
void runDialogHook(FVDialog* dlg);
void recordDialog(const QString& title);
bool takeFileAnswer(QStringList* answer);
void recordFilePicker(const FilePickerRecord& r);
bool takeColorAnswer(QColor* color);
void recordColorRequest(const QColor& initial);
bool takeMenuAnswer(QString* key);
void recordMenu(const QString& actions);
}

} // namespace FVTestSeams
