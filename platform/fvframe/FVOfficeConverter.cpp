#include "FVOfficeConverter.h"
#include "FVDocManager.h"
#include "FVMainWindow.h"
#include "Log.h"

#include <fixdoc/fixdocument.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

// The office program in a session of its own, so that a time-out or the exit ends every process
// it started (the launcher and the office process behind it) with one signal to the group.
class FVOfficeProcess : public QProcess
{
public:
    using QProcess::QProcess;
    void killGroup()
    {
        const qint64 id = processId();
        if (id > 0)
            ::kill(pid_t(-id), SIGKILL);
    }

protected:
    void setupChildProcess() override { ::setsid(); }
};

namespace {
bool g_scripted = false;

QString text(const char* s)
{
    return QCoreApplication::translate("FVOfficeConverter", s);
}

void log(const QString& line)
{
    Log::instance()->info(1, QStringLiteral("FVOfficeConverter: %1").arg(line));
}

// The user's file is copied under a fixed name, so that no name reaches the office program's
// command line and nothing is written beside the user's file.
QString sourceCopyName(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,8}$"));
    return plain.match(suffix).hasMatch() ? QStringLiteral("source.") + suffix : QStringLiteral("source");
}

// The office program's PDF export for the file's kind, told to carry the headings as bookmarks
// (the converted document's outline); a kind it is not sure of takes the plain export.
QString pdfExport(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    const char* filter = nullptr;
    if (suffix == QLatin1String("doc") || suffix == QLatin1String("docx"))
        filter = "writer_pdf_Export";
    else if (suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx"))
        filter = "calc_pdf_Export";
    else if (suffix.startsWith(QLatin1String("pp")) || suffix.startsWith(QLatin1String("pot")))
        filter = "impress_pdf_Export";
    if (!filter)
        return QStringLiteral("pdf");
    return QStringLiteral("pdf:%1:{\"ExportBookmarks\":{\"type\":\"boolean\",\"value\":\"true\"}}")
        .arg(QLatin1String(filter));
}

bool looksLikePdf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
}
}

FVOfficeConverter::FVOfficeConverter(FVMainWindow* host) : QObject(host), m_host(host) {}

FVOfficeConverter::~FVOfficeConverter()
{
    endProcess();
    // The OFD step writes into the folder that goes next.
    m_ofdStep.waitForFinished();
    delete m_work;
    qDeleteAll(m_kept);
}

void FVOfficeConverter::setScripted(bool on)
{
    g_scripted = on;
}

QString FVOfficeConverter::converterProgram() const
{
    QString name = m_host ? m_host->settingValue(QStringLiteral("OfficeConverter")).toString() : QString();
    if (name.isEmpty())
        name = QStringLiteral("soffice");
    if (name.contains(QLatin1Char('/'))) {
        const QFileInfo fi(name);
        return fi.isAbsolute() && fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(name);
}

bool FVOfficeConverter::start(const QString& path)
{
    if (m_busy || path.isEmpty())
        return false;
    const QUrl url = QUrl::fromUserInput(path);
    if (!url.isLocalFile())
        return false;
    const QFileInfo src(url.toLocalFile());
    if (!src.isAbsolute() || !src.isFile() || !src.isReadable())
        return false;
    m_busy = true;
    m_timedOut = false;
    m_ofdPath.clear();
    m_note.clear();
    log(QStringLiteral("start %1").arg(src.absoluteFilePath()));
    if (g_scripted)
        return true;

    const QString program = converterProgram();
    if (program.isEmpty()) {
        QTimer::singleShot(0, this, [this] { fail(text("转换失败：未找到文档转换程序")); });
        return true;
    }
    m_work = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/fvoffice-XXXXXX"));
    QDir work(m_work->path());
    const QString copy = work.filePath(QStringLiteral("in/") + sourceCopyName(src.fileName()));
    if (!m_work->isValid() || !work.mkpath(QStringLiteral("in")) || !work.mkpath(QStringLiteral("out"))
        || !work.mkpath(QStringLiteral("profile")) || !QFile::copy(src.absoluteFilePath(), copy)) {
        QTimer::singleShot(0, this, [this] { fail(text("转换失败：无法读取该文档")); });
        return true;
    }
    QString base = src.completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("document");
    m_ofdPath = work.filePath(base + QStringLiteral(".ofd"));

    m_process = new FVOfficeProcess(this);
    m_process->setProgram(program);
    // Absolute paths only: none of them can be taken for an option.
    m_process->setArguments(
        {QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
         QStringLiteral("--nolockcheck"), QStringLiteral("--nodefault"),
         QStringLiteral("-env:UserInstallation=")
             + QString::fromLatin1(QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toEncoded()),
         QStringLiteral("--convert-to"), pdfExport(copy), QStringLiteral("--outdir"),
         work.filePath(QStringLiteral("out")), copy});
    m_process->setWorkingDirectory(work.path());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &FVOfficeConverter::onProcessFinished);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            onProcessFinished();
    });
    bool ok = false;
    int seconds = m_host ? m_host->settingValue(QStringLiteral("OfficeConvertTimeout")).toInt(&ok) : 0;
    if (!ok || seconds <= 0)
        seconds = 300;
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &FVOfficeConverter::onTimeout);
    m_timer->start(seconds * 1000);
    m_process->start();
    return true;
}

void FVOfficeConverter::onTimeout()
{
    log(QStringLiteral("time limit reached"));
    m_timedOut = true;
    if (m_process)
        m_process->killGroup();
}

void FVOfficeConverter::endProcess()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    if (!m_process)
        return;
    FVOfficeProcess* p = m_process;
    m_process = nullptr;
    p->disconnect(this);
    // Whatever the office program left running goes with it.
    p->killGroup();
    if (p->state() != QProcess::NotRunning)
        p->waitForFinished(3000);
    p->deleteLater();
}

void FVOfficeConverter::onProcessFinished()
{
    if (!m_process)
        return;
    const bool exitedWell = m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0
                            && m_process->error() != QProcess::FailedToStart;
    const QString output = QString::fromLocal8Bit(m_process->readAll()).trimmed();
    const bool timedOut = m_timedOut;
    endProcess();
    if (timedOut) {
        fail(text("转换失败：转换超时"));
        return;
    }
    QDir work(m_work->path());
    // The office program names its output after the copy: "source.pdf".
    const QString pdf = work.filePath(QStringLiteral("out/source.pdf"));
    if (!exitedWell || !looksLikePdf(pdf)) {
        log(QStringLiteral("office step failed: %1").arg(output));
        fail(text("转换失败：无法读取该文档"));
        return;
    }
    const QString ofd = m_ofdPath;
    const QString folder = work.path();
    QString* note = &m_stepNote;
    note->clear();
    m_ofdStep = QtConcurrent::run([pdf, ofd, folder, note] {
        // The profile (hundreds of files) and the copy are no longer needed; the OFD step reads
        // the PDF only. Removed here, off the GUI thread.
        QDir(folder + QStringLiteral("/profile")).removeRecursively();
        QDir(folder + QStringLiteral("/in")).removeRecursively();
        fixdoc::ConvertReport report;
        const int rc =
            FVDocManager::documentConvertWithReport(pdf, ofd, QStringLiteral("ofd"), QStringLiteral("*"), {}, &report);
        // Read by the GUI thread only once the future has finished.
        if (rc == 0)
            *note = FVDocManager::reportText(report);
        QFile::remove(pdf);
        return rc;
    });
    auto* watcher = new QFutureWatcher<int>(this);
    connect(watcher, &QFutureWatcher<int>::finished, this, &FVOfficeConverter::onOfdStepDone);
    connect(watcher, &QFutureWatcher<int>::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(m_ofdStep);
}

void FVOfficeConverter::onOfdStepDone()
{
    const int rc = m_ofdStep.result();
    if (rc == 3) {
        fail(text("转换失败：无法读取该文档"));
        return;
    }
    if (rc != 0 || !QFileInfo(m_ofdPath).isFile()) {
        log(QStringLiteral("PDF to OFD failed (%1)").arg(rc));
        fail(text("转换失败!"));
        return;
    }
    m_note = m_stepNote;
    succeed(m_ofdPath);
}

void FVOfficeConverter::fail(const QString& message)
{
    m_note.clear();
    log(QStringLiteral("failed: %1").arg(message));
    delete m_work;
    m_work = nullptr;
    m_ofdPath.clear();
    m_busy = false;
    emit finished(false, message);
}

void FVOfficeConverter::succeed(const QString& ofdPath)
{
    log(QStringLiteral("done: %1").arg(ofdPath));
    if (m_work)
        m_kept << m_work;
    m_work = nullptr;
    m_busy = false;
    emit finished(true, ofdPath);
}

void FVOfficeConverter::finishScripted(bool success, const QString& ofdPathOrMessage, const QString& note)
{
    if (!m_busy)
        return;
    m_note = note;
    if (success)
        succeed(ofdPathOrMessage);
    else
        fail(ofdPathOrMessage);
}

void FVOfficeConverter::releaseUnused(const QStringList& inUse)
{
    for (int i = m_kept.size() - 1; i >= 0; --i) {
        const QString dir = QDir(m_kept.at(i)->path()).canonicalPath() + QLatin1Char('/');
        bool used = false;
        for (const QString& p : inUse)
            used = used || QFileInfo(p).absoluteFilePath().startsWith(dir)
                   || QFileInfo(p).canonicalFilePath().startsWith(dir);
        if (!used)
            delete m_kept.takeAt(i);
    }
}

QStringList FVOfficeConverter::folders() const
{
    QStringList r;
    for (QTemporaryDir* d : m_kept)
        r << d->path();
    if (m_work)
        r << m_work->path();
    return r;
}
