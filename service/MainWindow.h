#pragma once
// The service's hidden window: it owns the application frame in which documents are opened and
// printed, and answers the commands that other programs send (see handleMessage).
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

class FVChildFrame;
class FVFrame;
class QNetworkAccessManager;
class QProcess;
class QTimer;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    FVFrame* frame() const { return m_frame; }

    // A print job's process: answers its one message itself, posting results to notifyAddress.
    void setJobMode(const QString& notifyAddress);
    // The folder whose job folders hold the spool files of print jobs (this user's own, 0700).
    static QString spoolRoot();
    // A message as the log keeps it: its first kLoggedBytes bytes, then how long it was, so that
    // a client's long messages cannot fill the log.
    static QByteArray logged(const QString& message);
    // Removes the job folders that a service killed mid-job left behind.
    static void removeStaleSpool();
    // Ends the running print jobs and removes their spool files.
    void endJobs();
    // Lets the result notifications posted so far leave, for up to timeoutMs.
    void waitForNotifications(int timeoutMs = 10000);

public slots:
    // One command: message names the shared-memory segments of a request. Messages that arrive
    // while one is handled wait and are handled after it, in order.
    void handleMessage(const QString& message);
    void switchLayoutDirection();
    void resizeFrame();
    void WindMaximized(bool bMaxinized);
    // Keeps every window of the process as visible as this one: hidden.
    void focusChanged(QWidget* old, QWidget* now);
    // Opens fileUri in the frame and has its window print it: "打印成功", or "打印失败",
    // "文档打开失败" or "下载失败", the first two followed by "：" and the cause. An office file is
    // waited for until its conversion ends (within the frame's time limit).
    QString printFile(QString fileUri, int copies, QString printerName, QString pageArea, bool showDlg, int signstatus,
                      bool doubleSidePrint);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // fixedResult: the print result to answer with, instead of handling the request.
    void handleOne(const QString& message, const QByteArray* fixedResult = nullptr);
    // True when the message's request is a print request, which runs as a job of its own.
    static bool isPrintRequest(const QString& message);
    // Runs the request as a job when a place is free; otherwise queues it, or refuses it when the
    // queue is full.
    void startJob(const QString& message);
    // Runs the request as a job now, with the bounds the settings give; answers it at once when
    // no job can be made.
    void launchJob(const QString& message);
    // Starts the next queued request whose caller still waits.
    void startNextQueued();
    // Refuses the queued requests whose caller's wait is over; drops those their caller withdrew.
    void refuseOverdue();
    // Has the queue timer fire at the earliest deadline of the queue.
    void armQueueTimer();
    // Kills the job when it is past its time or memory bound, which it records for its answer.
    void checkJobBounds(QProcess* job);
    void jobEnded(QProcess* job, const QString& message, const QString& folder);
    void jobOutput(QProcess* job);
    // The response text for a request text (UTF-8 JSON); the print result notification is posted here.
    QByteArray answerRequest(const QByteArray& request, const QByteArray* fixedResult = nullptr);
    void postNotification(const QByteArray& body);
    // Waits for a remote document's download; false when it ended without a document.
    bool waitForDownload(const QString& fileUri);
    // Waits while the frame converts the office file of `window`; the cause when no document came
    // of it, else empty.
    QString waitForConversion(FVChildFrame* window);
    // The page count a window without a frame document (a package) gives; 0 when none.
    static int windowPageCount(FVChildFrame* window);
    // The page list of a request as the window is given it: every page once, in the order first
    // named; "*", "all" and empty stay. ok false for a list that names no page, a page past the
    // end, or more items than pageCount.
    static QString normalizedPageArea(const QString& pageArea, int pageCount, bool* ok);

    FVFrame* m_frame = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    int m_shadowWidth = 0;
    QString m_notifyAddress;
    bool m_busy = false;
    int m_printedCopies = 0; // copies handed to the printer by the last printFile
    QStringList m_pending;
    bool m_jobMode = false;
    QList<QProcess*> m_jobs; // running print jobs
    // A print request waiting for a running job to end; refused once its caller's wait is over.
    struct WaitingJob {
        QString message;
        QDeadlineTimer deadline;
        int waitSeconds = 0;
    };
    QList<WaitingJob> m_waitingJobs;
    QTimer* m_queueTimer = nullptr;
    // The bounds of a running job, and the answer it gets when it was stopped at one.
    struct JobBounds {
        int number = 0;
        QDeadlineTimer deadline;
        int seconds = 0;
        qint64 memoryMb = 0;
        QByteArray stoppedBy;
    };
    QHash<QProcess*, JobBounds> m_jobBounds;
    int m_jobCount = 0;
    int m_postsUnderWay = 0; // result notifications not yet sent
};
