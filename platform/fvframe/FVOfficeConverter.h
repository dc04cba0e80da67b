#pragma once
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class FVMainWindow;
class FVOfficeProcess;
class QTemporaryDir;
class QTimer;

// Turns an office file (Word, Excel, PowerPoint) into an OFD file: the office program, run as a
// process of its own with a private profile, writes a PDF into a private temporary folder, and
// the document model turns that PDF into OFD on a pool thread. One conversion at a time; the
// GUI thread never waits. The OFD file stays in its folder until releaseUnused() or destruction.
class FVOfficeConverter : public QObject
{
    Q_OBJECT
public:
    // Settings ("OfficeConverter", "OfficeConvertTimeout") are read from `host` at each start.
    explicit FVOfficeConverter(FVMainWindow* host);
    // Ends a running office program with its whole process group and removes every folder.
    ~FVOfficeConverter() override;

    // Starts converting the local, readable file `path`. False (and nothing emitted) while
    // another conversion runs or for anything else; true means finished() follows later, once.
    bool start(const QString& path);
    bool isBusy() const { return m_busy; }
    // Removes the folders of finished conversions that no path in `inUse` lies in.
    void releaseUnused(const QStringList& inUse);
    // The folders still kept, for the frame's own checks.
    QStringList folders() const;

    // What the user should know about the last successful conversion (pages carried as pictures,
    // a dropped signature; FVDocManager::reportText), empty otherwise. Read it in finished().
    QString note() const { return m_note; }

    // Test seam: when on, start() accepts like a real start and runs nothing; the test ends the
    // conversion with finishScripted(), which reports as a real conversion would.
    static void setScripted(bool on);
    void finishScripted(bool success, const QString& ofdPathOrMessage, const QString& note = QString());

signals:
    // success: the OFD file's path; otherwise the text for the user.
    void finished(bool success, const QString& ofdPathOrMessage);

private:
    void onProcessFinished();
    void onTimeout();
    void onOfdStepDone();
    void fail(const QString& text);
    void succeed(const QString& ofdPath);
    void endProcess();
    QString converterProgram() const;

    FVMainWindow* m_host;
    bool m_busy = false;
    bool m_timedOut = false;
    FVOfficeProcess* m_process = nullptr;
    QTimer* m_timer = nullptr;
    QTemporaryDir* m_work = nullptr; // the running conversion's folder
    QString m_ofdPath;
    QString m_stepNote; // written by the OFD step, read once it has finished
    QString m_note;
    QFuture<int> m_ofdStep;
    QList<QTemporaryDir*> m_kept; // finished conversions' folders, owned
};
