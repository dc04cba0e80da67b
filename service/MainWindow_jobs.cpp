// Print jobs: each print request runs in a process of its own (this program in job mode), so that
// a long print holds no other request; its spool files live in a folder removed when it ends.
#include "MainWindow.h"

#include "CLogger.h"
#include "ShareMem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/ipc.h>
#include <sys/stat.h>

namespace {
// Print jobs running at once; later requests wait for one to end. Each job is a whole program
// with its document open, so a few at a time keep the machine usable.
const int kMaxJobs = 2;
// A job's process asked to end gets this long before it is killed (milliseconds).
const int kJobEndMs = 3000;
const char kJobEnv[] = "FV_PRINT_JOB";
const char kNotifyEnv[] = "FV_PRINT_NOTIFY";
const char kSpoolEnv[] = "FV_PRINT_SPOOL";
const char kProgressPrefix[] = "print-progress ";

QString tr(const char* text) { return QCoreApplication::translate("MainWindow", text); }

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
    if (m_jobs.size() >= kMaxJobs) {
        m_waitingJobs << message;
        return;
    }
    const QString folder =
        spoolRoot() + QStringLiteral("/job-%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_jobCount);
    // Spool files hold the documents' pages: only this user may read them.
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
        LogLogA(5, "MainWindow cannot make the spool folder %s", folder.toUtf8().constData());
        const QByteArray failed = tr("打印失败：无法创建打印缓存文件夹").toUtf8();
        handleOne(message, &failed);
        return;
    }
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
    LogLogA(1, "MainWindow print job %d for %s", m_jobCount, message.toUtf8().constData());
    job->start(QCoreApplication::applicationFilePath(), QStringList());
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
    jobOutput(job);
    const bool crashed = job->exitStatus() != QProcess::NormalExit || job->error() == QProcess::FailedToStart;
    LogLogA(crashed ? 5 : 1, "MainWindow print job for %s ended (%s, status %d)", message.toUtf8().constData(),
            crashed ? "crashed" : "normal", job->exitCode());
    QDir(folder).removeRecursively();
    job->deleteLater();
    // The client still waits for an answer that the job did not give.
    if (unanswered(message)) {
        const QByteArray failed = tr("打印失败：打印任务意外结束").toUtf8();
        handleOne(message, &failed);
    }
    if (!m_waitingJobs.isEmpty())
        startJob(m_waitingJobs.takeFirst());
}

void MainWindow::endJobs()
{
    // Requests that never got a job are told so rather than left waiting.
    const QStringList waiting = m_waitingJobs;
    m_waitingJobs.clear();
    const QByteArray stopped = tr("打印失败：打印服务已停止").toUtf8();
    for (const QString& message : waiting)
        handleOne(message, &stopped);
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
    removeStaleSpool();
}
