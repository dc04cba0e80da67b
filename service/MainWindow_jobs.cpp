// Print jobs: each print request runs in a process of its own (this program in job mode), so that
// a long print holds no other request; its spool files live in a folder removed when it ends.
#include "MainWindow.h"

#include "CLogger.h"
#include "FVFrame.h"
#include "ShareMem.h"
#include "fvbase/childgroup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <climits>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Print jobs running at once; later requests wait for one to end. Each job is a whole program
// with its document open, so a few at a time keep the machine usable.
const int kMaxJobs = 2;
// A job is stopped once it has run this long (seconds) or holds this much memory (MB): a
// document that prints for minutes or swells to gigabytes must not hold a place for good. The
// frame settings of these names change them.
const int kJobTimeLimitSeconds = 300;
const char kJobTimeLimitKey[] = "PrintServiceJobTimeLimit";
const int kJobMemoryLimitMb = 1024;
const char kJobMemoryLimitKey[] = "PrintServiceJobMemoryLimit";
// How often a running job's time and memory are looked at (milliseconds).
const int kJobWatchMs = 100;
// The service's answer time: a request that found no free place waits at most this long
// (seconds) for one, then it is refused and never run; callers wait at least this long.
const int kQueueWaitSeconds = 60;
const char kQueueWaitKey[] = "PrintServiceQueueWait";
// Requests that may wait at once; further ones are refused at once.
const int kMaxQueued = 16;
const char kMaxQueuedKey[] = "PrintServiceMaxQueued";
// A job's process asked to end gets this long before it is killed (milliseconds).
const int kJobEndMs = 3000;
const char kJobEnv[] = "FV_PRINT_JOB";
const char kNotifyEnv[] = "FV_PRINT_NOTIFY";
const char kSpoolEnv[] = "FV_PRINT_SPOOL";
const char kProgressPrefix[] = "print-progress ";

QString tr(const char* text) { return QCoreApplication::translate("MainWindow", text); }

// A positive whole-number frame setting, or fallback when it is unset or not one.
int positiveSetting(const FVFrame* frame, const char* key, int fallback)
{
    bool ok = false;
    const int value = frame ? frame->settingValue(QString::fromLatin1(key)).toInt(&ok) : 0;
    return ok && value > 0 ? value : fallback;
}

// The resident memory in MB of a job and of every program it started (an office converter runs
// in a session of its own, yet below the job); 0 when it cannot be read.
qint64 residentMb(qint64 pid) { return fvbase::treeResidentKb(pid) / 1024; }

// The message's path, as handleOne reads it.
QByteArray pathOf(const QString& message)
{
    if (!message.startsWith(QLatin1Char('\'')))
        return message.toUtf8();
    return message.size() < 2 ? QByteArray() : message.mid(1, message.size() - 2).toUtf8();
}

// True while the client's response segment is still there: the job ended without answering.
bool unanswered(const QString& message)
{
    const QByteArray path = pathOf(message);
    if (path.isEmpty() || path.contains('\0'))
        return false;
    ShareMem response;
    response.key = ::ftok(path.constData(), 1);
    if (!response.attach())
        return false;
    response.detach();
    return true;
}

// True when the client removed its request segment: it no longer waits for an answer.
bool withdrawn(const QString& message)
{
    const QByteArray path = pathOf(message);
    if (path.isEmpty() || path.contains('\0'))
        return true;
    const key_t key = ::ftok(path.constData(), 0);
    return key == key_t(-1) || ::shmget(key, 0, 0) < 0;
}
} // namespace

QString MainWindow::spoolRoot()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/temp/FolvaneSpool");
}

void MainWindow::removeStaleSpool()
{
    QDir root(spoolRoot());
    for (const QString& job : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        LogLogA(1, "MainWindow removes the spool files of an earlier run: %s", job.toUtf8().constData());
        QDir(root.filePath(job)).removeRecursively();
    }
}

void MainWindow::setJobMode(const QString& notifyAddress)
{
    m_jobMode = true;
    m_notifyAddress = notifyAddress;
}

void MainWindow::startJob(const QString& message)
{
    if (m_jobs.size() < kMaxJobs) {
        launchJob(message);
        return;
    }
    const int maxQueued = positiveSetting(m_frame, kMaxQueuedKey, kMaxQueued);
    if (m_waitingJobs.size() >= maxQueued) {
        LogLogA(5, "MainWindow print request refused, %d requests already wait: %s", maxQueued,
                logged(message).constData());
        const QByteArray refused = tr("打印失败：打印服务繁忙，等待中的请求已满 %1 个，未打印").arg(maxQueued).toUtf8();
        handleOne(message, &refused);
        return;
    }
    const int waitSeconds = positiveSetting(m_frame, kQueueWaitKey, kQueueWaitSeconds);
    m_waitingJobs.append({message, QDeadlineTimer(qint64(waitSeconds) * 1000), waitSeconds});
    armQueueTimer();
}

void MainWindow::launchJob(const QString& message)
{
    const QString folder =
        spoolRoot() + QStringLiteral("/job-%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_jobCount);
    // Spool files hold the documents' pages: only this user may read them.
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
        LogLogA(5, "MainWindow cannot make the spool folder %s", folder.toUtf8().constData());
        const QByteArray failed = tr("打印失败：无法创建打印缓存文件夹").toUtf8();
        handleOne(message, &failed);
        return;
    }
    JobBounds bounds;
    bounds.number = m_jobCount;
    bounds.seconds = positiveSetting(m_frame, kJobTimeLimitKey, kJobTimeLimitSeconds);
    bounds.memoryMb = positiveSetting(m_frame, kJobMemoryLimitKey, kJobMemoryLimitMb);
    bounds.deadline = QDeadlineTimer(qint64(bounds.seconds) * 1000);
    auto* job = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kJobEnv), message);
    env.insert(QString::fromLatin1(kNotifyEnv), m_notifyAddress);
    env.insert(QString::fromLatin1(kSpoolEnv), folder);
    job->setProcessEnvironment(env);
    job->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(job, &QProcess::readyReadStandardOutput, this, [this, job] { jobOutput(job); });
    connect(job, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this, job, message, folder] { jobEnded(job, message, folder); });
    connect(job, &QProcess::errorOccurred, this, [this, job, message, folder](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            jobEnded(job, message, folder);
    });
    m_jobs << job;
    m_jobBounds.insert(job, bounds);
    LogLogA(1, "MainWindow print job %d for %s (bounds %d s, %lld MB)", m_jobCount, logged(message).constData(),
            bounds.seconds, bounds.memoryMb);
    auto* watch = new QTimer(job);
    connect(watch, &QTimer::timeout, this, [this, job] { checkJobBounds(job); });
    watch->start(kJobWatchMs);
    job->start(QCoreApplication::applicationFilePath(), QStringList());
}

void MainWindow::checkJobBounds(QProcess* job)
{
    const auto it = m_jobBounds.find(job);
    if (it == m_jobBounds.end() || !it->stoppedBy.isEmpty() || job->state() == QProcess::NotRunning)
        return;
    const qint64 resident = residentMb(job->processId());
    if (it->deadline.hasExpired()) {
        LogLogA(5, "MainWindow print job %d stopped at its time bound of %d s", it->number, it->seconds);
        it->stoppedBy = tr("打印失败：打印任务超过时间上限 %1 秒，已停止").arg(it->seconds).toUtf8();
    } else if (resident > it->memoryMb) {
        LogLogA(5, "MainWindow print job %d stopped at its memory bound of %lld MB (%lld MB resident)", it->number,
                it->memoryMb, resident);
        it->stoppedBy = tr("打印失败：打印任务超过内存上限 %1 MB，已停止").arg(it->memoryMb).toUtf8();
    } else {
        return;
    }
    job->kill();
}

void MainWindow::armQueueTimer()
{
    if (!m_queueTimer) {
        m_queueTimer = new QTimer(this);
        m_queueTimer->setSingleShot(true);
        connect(m_queueTimer, &QTimer::timeout, this, &MainWindow::refuseOverdue);
    }
    if (m_waitingJobs.isEmpty()) {
        m_queueTimer->stop();
        return;
    }
    qint64 next = m_waitingJobs.first().deadline.remainingTime();
    for (const WaitingJob& waiting : m_waitingJobs)
        next = qMin(next, waiting.deadline.remainingTime());
    m_queueTimer->start(int(qBound<qint64>(0, next, INT_MAX)));
}

void MainWindow::refuseOverdue()
{
    for (int i = 0; i < m_waitingJobs.size();) {
        const WaitingJob waiting = m_waitingJobs.at(i);
        if (withdrawn(waiting.message)) {
            m_waitingJobs.removeAt(i);
            LogLogA(1, "MainWindow print request withdrawn by its caller, not run: %s",
                    logged(waiting.message).constData());
            continue;
        }
        if (!waiting.deadline.hasExpired()) {
            ++i;
            continue;
        }
        m_waitingJobs.removeAt(i);
        LogLogA(5, "MainWindow print request refused, no place within its wait of %d s: %s", waiting.waitSeconds,
                logged(waiting.message).constData());
        const QByteArray refused =
            tr("打印失败：打印服务繁忙，%1 秒内没有空闲的打印任务，未打印").arg(waiting.waitSeconds).toUtf8();
        handleOne(waiting.message, &refused);
    }
    armQueueTimer();
}

void MainWindow::startNextQueued()
{
    // Requests whose caller gave up or stopped waiting are answered or dropped, never run.
    refuseOverdue();
    while (m_jobs.size() < kMaxJobs && !m_waitingJobs.isEmpty())
        launchJob(m_waitingJobs.takeFirst().message);
    armQueueTimer();
}

void MainWindow::jobOutput(QProcess* job)
{
    while (job->canReadLine()) {
        const QByteArray line = job->readLine().trimmed();
        if (!line.startsWith(kProgressPrefix))
            continue;
        // "drawn/total": the first page, every hundredth and the last are logged.
        const QList<QByteArray> counts = line.mid(int(sizeof(kProgressPrefix)) - 1).split('/');
        const int drawn = counts.value(0).toInt(), total = counts.value(1).toInt();
        if (drawn == 1 || drawn % 100 == 0 || drawn == total)
            LogLogA(1, "MainWindow print job %lld: %d/%d pages drawn", job->processId(), drawn, total);
    }
}

void MainWindow::jobEnded(QProcess* job, const QString& message, const QString& folder)
{
    if (!m_jobs.removeOne(job))
        return;
    const QByteArray stoppedBy = m_jobBounds.take(job).stoppedBy;
    jobOutput(job);
    const bool crashed = job->exitStatus() != QProcess::NormalExit || job->error() == QProcess::FailedToStart;
    const char* how = crashed ? "crashed" : "normal";
    if (!stoppedBy.isEmpty())
        how = "stopped at its bound";
    LogLogA(crashed ? 5 : 1, "MainWindow print job for %s ended (%s, status %d)", logged(message).constData(), how,
            job->exitCode());
    QDir(folder).removeRecursively();
    job->deleteLater();
    // The client still waits for an answer that the job did not give.
    if (unanswered(message)) {
        const QByteArray failed = stoppedBy.isEmpty() ? tr("打印失败：打印任务意外结束").toUtf8() : stoppedBy;
        handleOne(message, &failed);
    }
    startNextQueued();
}

void MainWindow::endJobs()
{
    // Requests that never got a job are told so rather than left waiting.
    const QList<WaitingJob> waiting = m_waitingJobs;
    m_waitingJobs.clear();
    if (m_queueTimer)
        m_queueTimer->stop();
    const QByteArray stopped = tr("打印失败：打印服务已停止").toUtf8();
    for (const WaitingJob& w : waiting)
        handleOne(w.message, &stopped);
    const QList<QProcess*> jobs = m_jobs;
    for (QProcess* job : jobs) {
        job->terminate();
        if (!job->waitForFinished(kJobEndMs)) {
            job->kill();
            job->waitForFinished(kJobEndMs);
        }
    }
    // Jobs whose finished signal has not come yet are ended here.
    for (QProcess* job : m_jobs)
        job->disconnect(this);
    m_jobs.clear();
    m_jobBounds.clear();
    removeStaleSpool();
}
