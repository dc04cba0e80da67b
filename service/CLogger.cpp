/*
 * Writes log lines to a file named by day from a thread of its own, so that callers only format
 * and queue. The logging functions end in VLog(), which filters by level, builds the line and
 * hands it to AddLog(); that queues it and wakes the writer through a counter guarded by
 * m_queueLock. LogLooper() waits on that counter and lets writeQueued() empty the queue into the
 * file. Instance() starts logger and thread on first use; Release() ends them after a last attempt
 * to write what is queued. The free functions at the end help with paths, folders, encodings and
 * text.
 */
#include "CLogger.h"

#include <fvbase/datafolder.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Indexed by level, from 1 for DEBUG to 6 for FATAL. Level 0 is accepted too and has an empty
// name.
const char* const CLogger::levelStrs[8] = {"", "DEBUG", "TRACE", "INFO", "WARN", "ERROR", "FATAL", ""};
const char* const CLogger::levelStrs_A[8] = {"", "DEBUG", "TRACE", "INFO", "WARN", "ERROR", "FATAL", ""};
std::atomic<CLogger*> CLogger::_instance{nullptr};
CLock CLogger::s_lock;

namespace {
// The format must take six integers with the clock and three without. localtime_r() fills a local
// struct, so threads that log at the same time do not share one.
std::string formatTime(const char* format, bool withClock)
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char buf[64];
    if (withClock)
        std::snprintf(buf, sizeof buf, format, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                      t.tm_sec);
    else
        std::snprintf(buf, sizeof buf, format, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buf;
}

// The formatted message; empty with ok false when no memory could be had.
std::string formatMessage(const char* format, va_list args, size_t start, bool* ok)
{
    *ok = true;
    std::vector<char> buf;
    // The buffer doubles until the text fits: a message of 5000 characters starting at 1024 is
    // tried at 1024, 2048, 4096 and 8192.
    for (size_t size = start;; size *= 2) {
        try {
            buf.resize(size);
        } catch (const std::bad_alloc&) {
            *ok = false;
            return std::string();
        }
        va_list copy;
        // vsnprintf() uses up the list it is given, so each try needs its own copy.
        va_copy(copy, args);
        const int n = std::vsnprintf(buf.data(), size, format, copy);
        va_end(copy);
        if (n < 0) {
            *ok = false;
            return std::string();
        }
        // The result is the length needed without the closing zero, so a result equal to the size
        // still means that the text was cut.
        if (size_t(n) < size)
            return std::string(buf.data(), size_t(n));
    }
}

std::string readExeLink()
{
    std::vector<char> buf(256);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return std::string();
        // readlink() neither ends the text with a zero nor reports a cut, so a completely filled
        // buffer may hold only part of the path and is doubled.
        if (size_t(n) < buf.size())
            return std::string(buf.data(), size_t(n));
        buf.resize(buf.size() * 2);
    }
}
} // namespace

// ---- the single logger ------------------------------------------------------

CLogger* CLogger::Instance()
{
    // The common path takes no lock: acquire pairs with the release store below, so a thread that
    // sees the pointer also sees the finished object.
    CLogger* logger = _instance.load(std::memory_order_acquire);
    if (logger)
        return logger;
    std::lock_guard<std::mutex> guard(s_lock.mutex());
    // Looked at again under the lock, as another thread may have created the logger while this one
    // waited.
    logger = _instance.load(std::memory_order_relaxed);
    if (!logger) {
        logger = new CLogger;
        _instance.store(logger, std::memory_order_release);
    }
    return logger;
}

void CLogger::Release()
{
    std::lock_guard<std::mutex> guard(s_lock.mutex());
    // The destructor joins the writer while s_lock is held, so the writer thread must not call
    // Instance(). Pointers obtained earlier are dead afterwards, and the next Instance() builds a
    // new logger.
    delete _instance.exchange(nullptr, std::memory_order_acq_rel);
}

CLogger::CLogger()
{
    m_name = GetProcessName();
    // Set before the thread starts, or LogLooper() could find it false and leave at once.
    m_running = true;
    m_writer = std::thread([this] { LogThread(this); });
}

CLogger::~CLogger()
{
    // The writer must have ended before the queue is cleared; lines it could not write are dropped
    // here.
    Stop();
    std::lock_guard<std::mutex> guard(m_queueLock);
    for (LOG_DATA* data : m_queue)
        delete data;
    m_queue.clear();
}

void CLogger::Stop()
{
    // Only the first call posts. post() takes the queue lock after the flag has changed, so the
    // writer cannot miss the change between testing its condition and going to sleep.
    if (m_running.exchange(false))
        post(10);
    // A thread cannot join itself, so a call from the writer skips the wait.
    if (m_writer.joinable() && m_writer.get_id() != std::this_thread::get_id())
        m_writer.join();
}

// The text becomes the first part of the file name, before "__" and the date; the folder is not
// touched. Null counts as empty, and the next write uses the new name.
void CLogger::SetLogDir(const char* name)
{
    std::lock_guard<std::mutex> guard(m_nameLock);
    m_name = name ? name : "";
}

void CLogger::SetLogLevel(LogLevel level) { m_minLevel = int(level); }

std::string CLogger::name() const
{
    std::lock_guard<std::mutex> guard(m_nameLock);
    return m_name;
}

// ---- queueing ---------------------------------------------------------------

void CLogger::VLog(int level, const std::string& position, size_t positionMax, const char* format, va_list args)
{
    if (level < 0 || level > 6 || level < m_minLevel)
        return;
    // Taken when the line is logged, so a line written late still shows when it happened.
    const std::string time = TimeNowStr();
    bool ok = false;
    const std::string message = formatMessage(format, args, position.empty() ? 1024 : 256, &ok);
    if (!ok)
        return;
    std::string line = time;
    // Without a position the line reads "time << INFO >> message". Otherwise the position text
    // already holds the level and is cut to positionMax bytes.
    if (position.empty())
        line += std::string(" << ") + levelStrs_A[level] + " >> ";
    else
        line += position.substr(0, positionMax);
    line += message;
    auto* data = new (std::nothrow) LOG_DATA;
    if (!data)
        return;
    data->level = level;
    data->text = std::move(line);
    // The queue owns the line from here on; it may be written and deleted before AddLog() returns.
    AddLog(data);
}

void CLogger::Log(int level, const char* format, ...)
{
    // Arguments received as "..." cannot be passed on as such, so each wrapper opens its own list
    // and closes it after VLog().
    va_list args;
    va_start(args, format);
    VLog(level, std::string(), 0, format, args);
    va_end(args);
}

void CLogger::LogA(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VLog(level, std::string(), 0, format, args);
    va_end(args);
}

static std::string positionText(int level, const char* file, const char* func, int line)
{
    // Keeps an unknown level from indexing the table; VLog() then rejects the same level.
    if (level < 0 || level > 6)
        return std::string();
    char head[64];
    std::snprintf(head, sizeof head, "%d", line);
    // Level 3, "main.cpp", 42 and "run" give " << INFO >> main.cpp(42) : {run()} ", which is 35
    // bytes.
    return std::string(" << ") + CLogger::levelStrs[level] + " >> " + (file ? file : "") + "(" + head + ") : {"
           + (func ? func : "") + "()} ";
}

void CLogger::Log_D(int level, const char* file, const char* func, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // At most 64 bytes of the position are kept here and 259 in LogA_D(), so a long file path can
    // push out the line number and function name.
    VLog(level, positionText(level, file, func, line), 64, format, args);
    va_end(args);
}

void CLogger::LogA_D(int level, const char* file, const char* func, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VLog(level, positionText(level, file, func, line), 259, format, args);
    va_end(args);
}

void CLogger::Log_ex(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Instance()->VLog(level, std::string(), 0, format, args);
    va_end(args);
}

void CLogger::LogHex(int level, const unsigned char* bytes, int count)
{
    if (count < 1 || !bytes)
        return;
    std::string text;
    // Two hex digits, a space and the closing zero.
    char group[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(group, sizeof group, "%02X ", bytes[i]);
        text += group;
        // Each 16 bytes make a log line of their own: 20 bytes give one line of 16 and one of 4,
        // while 32 give two and no empty third.
        if ((i + 1) % 16 == 0) {
            Log_ex(level, "%s", text.c_str());
            text.clear();
        }
    }
    if (!text.empty())
        Log_ex(level, "%s", text.c_str());
}

void CLogger::AddLog(LOG_DATA* data)
{
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        // While the file cannot be written the queue would grow without end: the oldest lines go.
        while (m_queue.size() >= kMaxQueued) {
            delete m_queue.front();
            m_queue.pop_front();
        }
        m_queue.push_back(data);
    }
    // Posted after the block has released m_queueLock, because post() takes the same lock.
    post(1);
}

// The caller owns the line it gets and deletes it; null means that the queue is empty.
LOG_DATA* CLogger::GetLog()
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (m_queue.empty())
        return nullptr;
    LOG_DATA* data = m_queue.front();
    m_queue.pop_front();
    return data;
}

// The writer is woken through a condition of this process: unlike a system semaphore, nothing
// of it outlives a killed process, and no other process can wake or stall the writer.
void CLogger::post(int count)
{
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_wakeCount += count;
    }
    m_wake.notify_one();
}

bool CLogger::waitPosted(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_queueLock);
    // Stopping counts as ready too, so a wait without limit ends when the logger does.
    const auto ready = [this] { return m_wakeCount > 0 || !m_running; };
    if (timeoutMs < 0)
        m_wake.wait(lock, ready);
    else if (!m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
        return false;
    // A wake caused by stopping may come with no count left, and the counter must not go below
    // zero.
    if (m_wakeCount > 0)
        --m_wakeCount;
    return true;
}

// ---- writing ----------------------------------------------------------------

bool CLogger::writeQueued(const std::string& path)
{
    MkMulDir_FilePath(path.c_str());
    // Opened without waiting: a FIFO that nobody reads refuses (and the lines stay queued) instead
    // of swallowing them when the writer closes it again.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Other processes of the same name, and every process at its stop, append to the same file:
    // each write() carries whole lines only, so lines never interleave mid-way.
    std::string chunk;
    bool ok = true;
    while (ok) {
        LOG_DATA* data = GetLog();
        const bool last = !data;
        if (data) {
            const std::string line = data->text + "\r\n";
            delete data;
            // The chunk is written before the line that would make it too long. A line longer than
            // kWriteChunk therefore travels alone, still whole.
            if (!chunk.empty() && chunk.size() + line.size() > kWriteChunk) {
                ok = writeAll(fd, chunk);
                chunk.clear();
            }
            chunk += line;
        }
        // The queue is empty: what has been gathered goes out now instead of waiting for more.
        if (last) {
            ok = chunk.empty() || writeAll(fd, chunk);
            break;
        }
    }
    ::close(fd);
    return ok;
}

bool CLogger::writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is repeated. A short write goes on from `done`, and a
        // result of 0 counts as failure so that the loop cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void CLogger::LogLooper()
{
    const std::string folder = LogFolder();
    bool retry = false;
    while (m_running) {
        // Lines that could not be written are tried again within a second, also when nothing
        // new is logged.
        waitPosted(retry ? kRetryMs : -1);
        if (!m_running)
            break;
        bool empty;
        {
            std::lock_guard<std::mutex> guard(m_queueLock);
            // One wake can empty the queue for many posts, so the counts left over find nothing;
            // this test spares them opening the file.
            empty = m_queue.empty();
        }
        // Name and date are asked for on each round, so a new day or a SetLogDir() call changes
        // the file without a restart. Only a failed write sets the retry.
        retry = !empty && !writeQueued(folder + "/" + name() + "__" + DateStr() + ".log");
    }
    bool empty;
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        empty = m_queue.empty();
    }
    // At the stop the remaining lines go to a file named by the date alone, with a single attempt.
    if (!empty)
        writeQueued(folder + "/" + DateStr() + ".log");
}

void* CLogger::LogThread(void* logger)
{
    static_cast<CLogger*>(logger)->LogLooper();
    return nullptr;
}

// ---- free functions ---------------------------------------------------------

void LogLogA(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CLogger::Instance()->VLog(level, std::string(), 0, format, args);
    va_end(args);
}

void LogLog(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CLogger::Instance()->VLog(level, std::string(), 0, format, args);
    va_end(args);
}

void LogLogD(int level, const char* file, const char* func, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CLogger::Instance()->VLog(level, positionText(level, file, func, line), 64, format, args);
    va_end(args);
}

void LogLogAD(int level, const char* file, const char* func, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CLogger::Instance()->VLog(level, positionText(level, file, func, line), 259, format, args);
    va_end(args);
}

void LogHex(int level, const unsigned char* bytes, int count) { CLogger::Instance()->LogHex(level, bytes, count); }

std::string TimeNowStr() { return formatTime("%d-%02d-%02d %02d:%02d:%02d", true); }

std::string DateStr() { return formatTime("%d-%02d-%02d", false); }

std::string GetProcessDir()
{
    const std::string exe = readExeLink();
    // "/opt/app/viewer" gives "/opt/app". If the link could not be read, the result is empty.
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string ProcessNameOf(const std::string& exePath)
{
    std::string s = exePath;
    const size_t dot = s.rfind('.');
    if (dot != std::string::npos)
        s = s.substr(0, dot);
    const size_t slash = s.rfind('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

std::string GetProcessName()
{
    const std::string exe = readExeLink();
    return exe.empty() ? std::string() : ProcessNameOf(exe);
}

bool PathFileExists(const char* path)
{
    // True for a folder as well as for a file, which MkMulDir() relies on.
    struct stat st;
    return path && ::stat(path, &st) == 0;
}

void MkMulDir(const char* path)
{
    if (!path || !*path || PathFileExists(path))
        return;
    const std::string p(path);
    const size_t slash = p.rfind('/');
    // Parents come first: for "/a/b/c" with only "/a" present, "/a/b" is made and then "/a/b/c". A
    // slash at position 0 is the root and ends the recursion.
    if (slash != std::string::npos && slash > 0)
        MkMulDir(p.substr(0, slash).c_str());
    ::mkdir(path, 0755);
}

std::string LogFolder()
{
    // The program's own folder is not writable once installed: the logs go with the user's data.
    const std::string data = fvbase::dataRoot().toLocal8Bit().toStdString();
    // Without a data folder the logs go under "temp" beside the program, which GetTmpDir() creates
    // on the way.
    return (data.empty() ? GetTmpDir() : data) + "/FolvaneLog";
}

std::string GetTmpDir()
{
    const std::string dir = GetProcessDir() + "/temp";
    MkMulDir(dir.c_str());
    return dir;
}

void MkMulDir_FilePath(const char* path)
{
    if (!path)
        return;
    const std::string p(path);
    // Only the part before the last slash is created: "/x/log/a.log" makes "/x/log" and leaves the
    // file to whoever opens it.
    const size_t slash = p.rfind('/');
    if (slash != std::string::npos && slash > 0)
        MkMulDir(p.substr(0, slash).c_str());
}

void code_convert(const char* from, const char* to, const std::string& text, std::string& out)
{
    // `out` is assigned only after a complete conversion. With an unknown encoding, or bytes that
    // do not convert, it keeps what the caller had in it.
    iconv_t cd = ::iconv_open(to, from);
    if (cd == iconv_t(-1))
        return;
    std::vector<char> in(text.begin(), text.end());
    // Four output bytes for each input byte, so 10 bytes get 56; the extra 16 keep the buffer from
    // being empty for an empty text.
    std::vector<char> buf(text.size() * 4 + 16);
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = buf.data();
    size_t outLeft = buf.size();
    const size_t rc = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    if (rc == size_t(-1) || inLeft != 0)
        return;
    out.assign(buf.data(), buf.size() - outLeft);
}

void UTF8ToGB(const std::string& text, std::string& out) { code_convert("utf-8", "gb2312", text, out); }

void GBToUTF8(const std::string& text, std::string& out) { code_convert("gb2312", "utf-8", text, out); }

std::string SubReplace(const std::string& text, const std::string& from, const std::string& to)
{
    // An empty pattern is found at every position, so it is answered with the text unchanged.
    if (from.empty())
        return text;
    std::string s = text;
    // When `to` holds `from`, starting over would never end: the search goes on after the insert.
    const bool selfSimilar = to.find(from) != std::string::npos;
    // A bound for replacements that keep making new occurrences.
    size_t budget = s.size() + 4096;
    size_t start = 0;
    // Replacing "//" by "/" starts over each time, so "a///b" becomes "a//b" and then "a/b".
    // Replacing "a" by "aa" goes on after the insert, so "aba" becomes "aabaa". Each replacement
    // uses up one unit of the budget.
    for (size_t at = s.find(from, start); at != std::string::npos && budget > 0; at = s.find(from, start), --budget) {
        s.replace(at, from.size(), to);
        start = selfSimilar ? at + to.size() : 0;
    }
    return s;
}
