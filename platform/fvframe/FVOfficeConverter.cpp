#include "FVOfficeConverter.h"
#include "FVDocManager.h"
#include "FVFileDialog.h"
#include "FVMainWindow.h"
#include "Log.h"
#include "fvbase/childgroup.h"
#include "fvbase/cores.h"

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
#include <QtEndian>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

// The office program in a session of its own, so that a time-out or the exit ends every process
// it started (the launcher and the office process behind it) with one signal to the group; a
// watcher ends the group too when this program ends without doing so (killed, crashed). With
// `isolate` it runs in network and user namespaces of its own: no interface but a loopback that is
// down, so nothing the document names can be fetched. Where the system refuses namespaces it
// runs as it is, and the profile's settings still hold.
class FVOfficeProcess : public QProcess
{
public:
    FVOfficeProcess(bool isolate, QObject* parent) : QProcess(parent), m_isolate(isolate)
    {
        // Written in the child, where only plain system calls are safe: made here.
        m_uidMap = QByteArray::number(uint(::getuid())) + ' ' + QByteArray::number(uint(::getuid())) + " 1\n";
        m_gidMap = QByteArray::number(uint(::getgid())) + ' ' + QByteArray::number(uint(::getgid())) + " 1\n";
    }
    void killGroup()
    {
        const qint64 id = processId();
        if (id > 0)
            ::kill(pid_t(-id), SIGKILL);
    }

protected:
    void setupChildProcess() override
    {
        ::setsid();
        fvbase::guardChildGroup();
        if (!m_isolate || ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return;
        // The same user inside: the profile and the output folder stay the user's own.
        writeProc("/proc/self/setgroups", "deny", 4);
        writeProc("/proc/self/uid_map", m_uidMap.constData(), m_uidMap.size());
        writeProc("/proc/self/gid_map", m_gidMap.constData(), m_gidMap.size());
    }

private:
    static void writeProc(const char* path, const char* data, int size)
    {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        (void)!::write(fd, data, size_t(size));
        ::close(fd);
    }

    bool m_isolate;
    QByteArray m_uidMap;
    QByteArray m_gidMap;
};

// What the OFD step's thread and the GUI thread share; the note is read once the step has ended.
struct FVOfficeStep {
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    std::atomic<bool> stop{false};
    QString note;
};

namespace {
bool g_scripted = false;
bool g_isolate = true;
// The office program's memory, with everything it started, is looked at this often (ms); a
// conversion over "OfficeConvertMemoryLimit" MB (this by default) is stopped.
const int kMemoryWatchMs = 250;
const int kMemoryLimitMb = 2048;

// The private profile's settings: linked pictures and other links out of the document are not
// followed (its folder is no trusted place), and whatever the office program would still fetch
// (an HTML file's stylesheet) goes to a proxy on a closed local port and fails. Active content
// (macros, embedded objects' links) is off too; versions that lack a key ignore it.
const char kProfileSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableActiveContent" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseLocking" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetProxyType" oor:op="fuse"><value>2</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetNoProxy" oor:op="fuse"><value></value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPProxyName" oor:op="fuse"><value>127.0.0.1</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPProxyPort" oor:op="fuse"><value>1</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPSProxyName" oor:op="fuse"><value>127.0.0.1</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPSProxyPort" oor:op="fuse"><value>1</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetFTPProxyName" oor:op="fuse"><value>127.0.0.1</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetFTPProxyPort" oor:op="fuse"><value>1</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

bool writeProfile(const QString& profileDir)
{
    if (!QDir().mkpath(profileDir + QStringLiteral("/user")))
        return false;
    QFile f(profileDir + QStringLiteral("/user/registrymodifications.xcu"));
    return f.open(QIODevice::WriteOnly) && f.write(kProfileSettings, sizeof kProfileSettings - 1) > 0;
}

// Faces that official and office documents name, mostly absent here. Left to themselves, the
// office program's font matching gave every one of them the default sans-serif face, so a text
// set in 仿宋 or 宋体 came out in a Hei-style face with Latin letters in DejaVu Sans. Each goes to
// the installed CJK face of its style instead; a machine that has the face itself keeps it.
const char* const kSerifFaces[] = {"宋体",         "SimSun",       "新宋体",          "NSimSun",        "仿宋",
                                   "FangSong",     "仿宋_GB2312",  "FangSong_GB2312", "楷体",           "KaiTi",
                                   "楷体_GB2312",  "KaiTi_GB2312", "方正小标宋简体",  "方正小标宋_GBK", "方正仿宋简体",
                                   "方正仿宋_GBK", "方正楷体简体", "方正楷体_GBK",    "方正书宋简体",   "方正书宋_GBK",
                                   "华文中宋",     "STZhongsong",  "华文宋体",        "STSong",         "华文仿宋",
                                   "STFangsong",   "华文楷体",     "STKaiti"};
const char* const kSansFaces[] = {"黑体",         "SimHei",       "微软雅黑", "Microsoft YaHei", "等线",     "DengXian",
                                  "方正黑体简体", "方正黑体_GBK", "华文黑体", "STHeiti",         "华文细黑", "STXihei"};

// The font configuration the office program runs with: the system's (or the one the user set),
// then the faces above.
bool writeFontConfig(const QString& path)
{
    const QString system = qEnvironmentVariable("FONTCONFIG_FILE", QStringLiteral("/etc/fonts/fonts.conf"));
    QString conf = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                                  "  <include ignore_missing=\"yes\">%1</include>\n")
                       .arg(system.toHtmlEscaped());
    const auto alias = [&conf](const char* face, const char* installed) {
        conf += QStringLiteral(
                    "  <alias binding=\"same\"><family>%1</family><accept><family>%2</family></accept></alias>\n")
                    .arg(QString::fromUtf8(face), QLatin1String(installed));
    };
    for (const char* face : kSerifFaces)
        alias(face, "Noto Serif CJK SC");
    for (const char* face : kSansFaces)
        alias(face, "Noto Sans CJK SC");
    conf += QStringLiteral("</fontconfig>\n");
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(conf.toUtf8()) > 0;
}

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

// The step's pages and the PDF it read are freed by now, but the allocator keeps freed memory
// in the arenas of the threads that used it (the step's and its page readers'): handed back
// to the system, so that a cancelled or finished conversion leaves the program as it was.
void giveBackFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

bool looksLikePdf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
}

QByteArray compoundMagic() { return QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }

// Whether the file can hold an office document at all. The office program reads whatever it
// does not know as plain text, so a damaged file came out as pages of stray characters. A
// document is a zip package, a compound file (binary Office, encrypted packages), one of the
// old binary formats the office program still reads, or text (RTF, HTML, XML and plain text
// that other programs save under these names). An empty file is a new, empty document.
bool holdsOfficeDocument(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(4096);
    if (head.isEmpty())
        return true;
    static const QByteArray kinds[] = {QByteArrayLiteral("PK\x03\x04"), QByteArrayLiteral("PK\x05\x06"),
                                       compoundMagic(),
                                       // Word for Windows 1 and 2, Word for DOS, Excel 2 to 4
                                       QByteArrayLiteral("\x9B\xA5"), QByteArrayLiteral("\xDB\xA5"),
                                       QByteArrayLiteral("\x31\xBE\x00\x00"), QByteArrayLiteral("\x09\x00\x04\x00"),
                                       QByteArrayLiteral("\x09\x02\x06\x00"), QByteArrayLiteral("\x09\x04\x06\x00"),
                                       // text in UTF-16
                                       QByteArrayLiteral("\xFF\xFE"), QByteArrayLiteral("\xFE\xFF")};
    for (const QByteArray& kind : kinds)
        if (head.startsWith(kind))
            return true;
    return !head.contains('\0');
}

// Whether a compound file is encrypted: an encrypted package (Word, Excel or PowerPoint 2007
// and later), an encrypted PowerPoint 97 file, or a Word or Excel 97 file whose first record
// says so. Only the directory and the first sector of a stream are read.
bool isPasswordProtected(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = f.read(512);
    if (header.size() < 512 || !header.startsWith(compoundMagic()))
        return false;
    const auto u16 = [](const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); };
    const auto u32 = [](const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    const int shift = u16(header, 0x1E);
    if (shift != 9 && shift != 12)
        return false;
    const qint64 sectorSize = qint64(1) << shift;
    const auto sector = [&](quint32 n) {
        return n < 0xFFFFFFFA && f.seek((qint64(n) + 1) * sectorSize) ? f.read(sectorSize) : QByteArray();
    };
    // The next sector of a chain, from the allocation table the header lists (its first 109
    // sectors: files up to 7 MB, or 448 MB with 4 kB sectors, which is any document's directory).
    const auto next = [&](quint32 n) -> quint32 {
        const quint32 perSector = quint32(sectorSize / 4), index = n / perSector;
        if (index >= 109)
            return 0xFFFFFFFE;
        const QByteArray fat = sector(u32(header, 0x4C + int(index) * 4));
        return fat.size() == sectorSize ? u32(fat, int(n % perSector) * 4) : 0xFFFFFFFE;
    };
    quint32 dir = u32(header, 0x30);
    for (int visited = 0; dir < 0xFFFFFFFA && visited < 4096; ++visited, dir = next(dir)) {
        const QByteArray entries = sector(dir);
        if (entries.size() != sectorSize)
            return false;
        for (int at = 0; at + 128 <= entries.size(); at += 128) {
            const int nameBytes = qMin<int>(u16(entries, at + 0x40), 64);
            if (nameBytes < 2 || entries.at(at + 0x42) != 2) // a stream
                continue;
            QString name;
            for (int c = 0; c + 1 < nameBytes / 2; ++c)
                name += QChar(u16(entries, at + 2 * c));
            if (name == QLatin1String("EncryptedPackage") || name == QLatin1String("EncryptedSummary"))
                return true;
            const quint32 start = u32(entries, at + 0x74), size = u32(entries, at + 0x78);
            // Streams under 4 kB live in the mini stream; these two are never that small.
            if (size < 4096)
                continue;
            if (name == QLatin1String("WordDocument")) {
                const QByteArray fib = sector(start);
                // fEncrypted in the file information block's flags.
                return fib.size() >= 12 && (u16(fib, 0x0A) & 0x0100);
            }
            if (name == QLatin1String("Workbook") || name == QLatin1String("Book")) {
                // A password record follows the beginning-of-file record.
                const QByteArray records = sector(start);
                for (int r = 0, n = 0; r + 4 <= records.size() && n < 4; r += 4 + u16(records, r + 2), ++n)
                    if (u16(records, r) == 0x002F)
                        return true;
                return false;
            }
        }
    }
    return false;
}
}

FVOfficeConverter::FVOfficeConverter(FVMainWindow* host) : QObject(host), m_host(host) {}

FVOfficeConverter::~FVOfficeConverter()
{
    endProcess();
    // The OFD steps write into the folders that go next; stopped, they end after their page.
    if (m_step)
        m_step->stop = true;
    m_ofdStep.waitForFinished();
    for (auto& d : m_draining) {
        d.first.waitForFinished();
        delete d.second;
    }
    delete m_work;
    for (const auto& kept : m_kept)
        releaseKept(kept.first, kept.second);
}

// The folder goes with what the conversion put there (its working folders and the OFD file it
// made); a file the user saved into it stays, and the folder with it.
void FVOfficeConverter::releaseKept(QTemporaryDir* dir, const QString& made)
{
    dir->setAutoRemove(false);
    const QDir folder(dir->path());
    for (const QString& sub : {QStringLiteral("in"), QStringLiteral("out"), QStringLiteral("profile")})
        QDir(folder.filePath(sub)).removeRecursively();
    QFile::remove(made);
    QDir().rmdir(folder.path());
    delete dir;
}

void FVOfficeConverter::setScripted(bool on)
{
    g_scripted = on;
}

void FVOfficeConverter::setNetworkIsolation(bool on) { g_isolate = on; }

void FVOfficeConverter::setStage(const QString& text)
{
    if (text == m_stage)
        return;
    m_stage = text;
    emit stageChanged(text);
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
    m_overMemory = false;
    m_ofdPath.clear();
    m_note.clear();
    m_output.clear();
    m_stage = text("LibreOffice 正在打开文档");
    log(QStringLiteral("start %1").arg(src.absoluteFilePath()));
    if (g_scripted)
        return true;

    if (!holdsOfficeDocument(src.absoluteFilePath())) {
        QTimer::singleShot(0, this, [this] { fail(text("转换失败：文档已损坏，无法读取")); });
        return true;
    }
    const QString program = converterProgram();
    if (program.isEmpty()) {
        QTimer::singleShot(0, this, [this] { fail(text("转换失败：未找到文档转换程序")); });
        return true;
    }
    m_work = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/fvoffice-XXXXXX"));
    // Removed after the conversion's window: no picker may offer it as a place to save into.
    FVAddPrivatePath(m_work->path());
    QDir work(m_work->path());
    const QString copy = work.filePath(QStringLiteral("in/") + sourceCopyName(src.fileName()));
    if (!m_work->isValid() || !work.mkpath(QStringLiteral("in")) || !work.mkpath(QStringLiteral("out"))
        || !writeProfile(work.filePath(QStringLiteral("profile")))
        || !writeFontConfig(work.filePath(QStringLiteral("profile/fonts.conf")))
        || !QFile::copy(src.absoluteFilePath(), copy)) {
        QTimer::singleShot(0, this, [this] { fail(text("转换失败：无法读取该文档")); });
        return true;
    }
    QString base = src.completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("document");
    m_ofdPath = work.filePath(base + QStringLiteral(".ofd"));

    m_process = new FVOfficeProcess(g_isolate, this);
    m_process->setProgram(program);
    // Absolute paths only: none of them can be taken for an option.
    m_process->setArguments(
        {QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
         QStringLiteral("--nolockcheck"), QStringLiteral("--nodefault"),
         QStringLiteral("-env:UserInstallation=")
             + QString::fromLatin1(QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toEncoded()),
         QStringLiteral("--convert-to"), pdfExport(copy), QStringLiteral("--outdir"),
         work.filePath(QStringLiteral("out")), copy});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), work.filePath(QStringLiteral("profile/fonts.conf")));
    m_process->setProcessEnvironment(environment);
    m_process->setWorkingDirectory(work.path());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &FVOfficeConverter::onProcessFinished);
    connect(m_process, &QProcess::readyRead, this, &FVOfficeConverter::onOutput);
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
    int megabytes = m_host ? m_host->settingValue(QStringLiteral("OfficeConvertMemoryLimit")).toInt(&ok) : 0;
    m_memoryLimitMb = ok && megabytes > 0 ? megabytes : kMemoryLimitMb;
    m_memoryWatch = new QTimer(this);
    connect(m_memoryWatch, &QTimer::timeout, this, &FVOfficeConverter::checkMemory);
    m_memoryWatch->start(kMemoryWatchMs);
    fvbase::prepareChildGroupGuard();
    m_process->start();
    return true;
}

void FVOfficeConverter::onOutput()
{
    if (!m_process)
        return;
    const QByteArray more = m_process->readAll();
    if (m_output.size() < 65536)
        m_output += more.left(65536 - m_output.size());
    // The office program names the export once the document is loaded and laid out.
    if (m_output.contains("convert ") && m_output.contains(" -> "))
        setStage(text("LibreOffice 正在导出 PDF"));
}

void FVOfficeConverter::onTimeout()
{
    log(QStringLiteral("time limit reached"));
    m_timedOut = true;
    if (m_process) {
        m_process->killGroup();
        return;
    }
    if (m_step) {
        abandonStep();
        fail(text("转换失败：转换超时"));
    }
}

void FVOfficeConverter::checkMemory()
{
    if (!m_process || m_overMemory)
        return;
    const qint64 kb = fvbase::groupResidentKb(m_process->processId());
    if (kb <= m_memoryLimitMb * 1024)
        return;
    log(QStringLiteral("memory limit of %1 MB reached (%2 MB)").arg(m_memoryLimitMb).arg(kb / 1024));
    m_overMemory = true;
    m_process->killGroup();
}

void FVOfficeConverter::cancel()
{
    if (!m_busy)
        return;
    log(QStringLiteral("cancelled"));
    endProcess();
    abandonStep();
    fail(text("转换已取消"));
}

void FVOfficeConverter::abandonStep()
{
    if (!m_step)
        return;
    m_step->stop = true;
    m_step.reset();
    delete m_stepWatcher;
    m_stepWatcher = nullptr;
    // The step still writes into its folder: kept until it has ended.
    m_draining.append({m_ofdStep, m_work});
    m_work = nullptr;
    auto* watcher = new QFutureWatcher<int>(this);
    connect(watcher, &QFutureWatcher<int>::finished, this, [this, watcher] {
        for (int i = m_draining.size() - 1; i >= 0; --i)
            if (m_draining.at(i).first.isFinished())
                delete m_draining.takeAt(i).second;
        watcher->deleteLater();
    });
    watcher->setFuture(m_ofdStep);
    m_ofdStep = QFuture<int>();
}

void FVOfficeConverter::stopTimers()
{
    for (QTimer** t : {&m_timer, &m_poll, &m_memoryWatch}) {
        if (!*t)
            continue;
        (*t)->stop();
        (*t)->deleteLater();
        *t = nullptr;
    }
}

void FVOfficeConverter::pollStep()
{
    if (!m_step)
        return;
    const int done = m_step->done, total = m_step->total;
    if (total > 0)
        setStage(text("正在生成 OFD 文档：第 %1 页，共 %2 页").arg(qMax(done, 1)).arg(total));
}

void FVOfficeConverter::endProcess()
{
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
    onOutput();
    const QString output = QString::fromLocal8Bit(m_output).trimmed();
    const bool timedOut = m_timedOut, overMemory = m_overMemory;
    endProcess();
    if (timedOut) {
        fail(text("转换失败：转换超时"));
        return;
    }
    if (overMemory) {
        fail(text("转换失败：转换所需内存超过上限 %1 MB").arg(m_memoryLimitMb));
        return;
    }
    QDir work(m_work->path());
    // The office program names its output after the copy: "source.pdf".
    const QString pdf = work.filePath(QStringLiteral("out/source.pdf"));
    if (!exitedWell || !looksLikePdf(pdf)) {
        log(QStringLiteral("office step failed: %1").arg(output));
        // The office program asks no password when it runs alone: it just fails.
        const QFileInfoList copy = QDir(work.filePath(QStringLiteral("in"))).entryInfoList(QDir::Files);
        fail(!copy.isEmpty() && isPasswordProtected(copy.first().filePath())
                 ? text("转换失败：文档设有打开密码，请先取消密码再打开")
                 : text("转换失败：无法读取该文档"));
        return;
    }
    const QString ofd = m_ofdPath;
    const QString folder = work.path();
    auto step = std::make_shared<FVOfficeStep>();
    m_step = step;
    setStage(text("正在生成 OFD 文档"));
    // The time limit goes on over this step: one limit for the whole conversion.
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, &FVOfficeConverter::pollStep);
    m_poll->start(100);
    m_ofdStep = QtConcurrent::run(fvbase::longJobPool(), [pdf, ofd, folder, step] {
        // The profile (hundreds of files) and the copy are no longer needed; the OFD step reads
        // the PDF only. Removed here, off the GUI thread.
        QDir(folder + QStringLiteral("/profile")).removeRecursively();
        QDir(folder + QStringLiteral("/in")).removeRecursively();
        fixdoc::ConvertReport report;
        const auto progress = [step](int done, int total) {
            step->total = total;
            step->done = done;
            return !step->stop;
        };
        const int rc = FVDocManager::documentConvertWithReport(pdf, ofd, QStringLiteral("ofd"), QStringLiteral("*"),
                                                               progress, &report);
        // Read by the GUI thread only once the future has finished.
        if (rc == 0)
            step->note = FVDocManager::reportText(report);
        QFile::remove(pdf);
        // A finished step's document is shown first: it gives its memory back after that.
        if (rc != 0)
            giveBackFreedMemory();
        return rc;
    });
    auto* watcher = new QFutureWatcher<int>(this);
    m_stepWatcher = watcher;
    connect(watcher, &QFutureWatcher<int>::finished, this, &FVOfficeConverter::onOfdStepDone);
    watcher->setFuture(m_ofdStep);
}

void FVOfficeConverter::onOfdStepDone()
{
    if (m_stepWatcher) {
        m_stepWatcher->deleteLater();
        m_stepWatcher = nullptr;
    }
    if (!m_step)
        return;
    const int rc = m_ofdStep.result();
    const QString stepNote = m_step->note;
    m_step.reset();
    if (rc == 3) {
        fail(text("转换失败：无法读取该文档"));
        return;
    }
    if (rc != 0 || !QFileInfo(m_ofdPath).isFile()) {
        log(QStringLiteral("PDF to OFD failed (%1)").arg(rc));
        fail(text("转换失败!"));
        return;
    }
    m_note = stepNote;
    succeed(m_ofdPath);
    QtConcurrent::run(giveBackFreedMemory);
}

void FVOfficeConverter::fail(const QString& message)
{
    stopTimers();
    m_step.reset();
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
    stopTimers();
    if (m_work)
        m_kept.append({m_work, ofdPath});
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
        const QString dir = QDir(m_kept.at(i).first->path()).canonicalPath() + QLatin1Char('/');
        bool used = false;
        for (const QString& p : inUse)
            used = used || QFileInfo(p).absoluteFilePath().startsWith(dir)
                   || QFileInfo(p).canonicalFilePath().startsWith(dir);
        if (!used) {
            const auto kept = m_kept.takeAt(i);
            releaseKept(kept.first, kept.second);
        }
    }
}

QStringList FVOfficeConverter::folders() const
{
    QStringList r;
    for (const auto& kept : m_kept)
        r << kept.first->path();
    if (m_work)
        r << m_work->path();
    return r;
}
