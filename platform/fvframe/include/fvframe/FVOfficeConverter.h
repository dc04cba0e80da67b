#pragma once
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class FVMainWindow;
class FVOfficeProcess;
class QTemporaryDir;
class QTimer;
struct FVOfficeStep;

// Turns an office file (Word, Excel, PowerPoint) into an OFD file: the office program, run as a
// process of its own with a private profile that keeps linked and remote content out (and, where
// the system allows it, without any network), writes a PDF into a private temporary folder, and
// the document model turns that PDF into OFD on a pool thread. The time limit and cancel() end
// either step. One conversion at a time; the GUI thread never waits. The OFD file stays in its
// folder until releaseUnused() or destruction.
class FVOfficeConverter : public QObject
{
    Q_OBJECT
public:
    // Settings ("OfficeConverter", "OfficeConvertTimeout" in seconds, "OfficeConvertMemoryLimit" in
    // MB for the office program and everything it starts) are read from `host` at each start.
    explicit FVOfficeConverter(FVMainWindow* host);
    // Ends a running office program with its whole process group and removes every folder.
    ~FVOfficeConverter() override;

    // Starts converting the local, readable file `path`. False (and nothing emitted) while
    // another conversion runs or for anything else; true means finished() follows later, once.
    bool start(const QString& path);
    bool isBusy() const { return m_busy; }
    // Ends the running conversion, whichever step it is in; finished(false, "转换已取消") follows
    // at once. Nothing without a conversion.
    void cancel();
    // What the running conversion is doing, in the user's words (stageChanged() tells changes).
    QString stageText() const { return m_stage; }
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
    // Test seam: off runs the office program on the machine's network (its profile alone then
    // keeps remote content out). On by default.
    static void setNetworkIsolation(bool on);

signals:
    // success: the OFD file's path; otherwise the text for the user.
    void finished(bool success, const QString& ofdPathOrMessage);
    // The office program's stage, then "第 N 页，共 M 页" of the OFD step.
    void stageChanged(const QString& text);

private:
    void onProcessFinished();
    void onTimeout();
    void checkMemory();
    void onOfdStepDone();
    void fail(const QString& text);
    void succeed(const QString& ofdPath);
    void endProcess();
    void stopTimers();
    void setStage(const QString& text);
    void onOutput();
    void pollStep();
    // Stops the OFD step and leaves it to end on its own; its folder goes when it has.
    void abandonStep();
    QString converterProgram() const;
    static void releaseKept(QTemporaryDir* dir, const QString& made);

    FVMainWindow* m_host;
    bool m_busy = false;
    bool m_timedOut = false;
    qint64 m_memoryLimitMb = 0;
    bool m_overMemory = false;
    FVOfficeProcess* m_process = nullptr;
    QTimer* m_timer = nullptr;
    QTimer* m_poll = nullptr;        // reads the OFD step's page count
    QTimer* m_memoryWatch = nullptr; // measures the office program's process group
    QTemporaryDir* m_work = nullptr; // the running conversion's folder
    QString m_ofdPath;
    QString m_note;
    QString m_stage;
    QByteArray m_output;                  // the office program's messages, bounded
    std::shared_ptr<FVOfficeStep> m_step; // shared with the OFD step's thread
    QFuture<int> m_ofdStep;
    QObject* m_stepWatcher = nullptr;
    QList<QPair<QFuture<int>, QTemporaryDir*>> m_draining; // stopped steps not yet ended, folders owned
    // Finished conversions' folders, owned, each with the OFD file made there.
    QList<QPair<QTemporaryDir*, QString>> m_kept;
};
