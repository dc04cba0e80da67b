#pragma once
// The print service's own logger: any thread queues dated lines, one writer thread appends them to a
// daily file under <data folder>/FolvaneLog, so that callers never wait for the disk.
#include <atomic>
#include <cstdarg>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

struct LOG_DATA {
    int level = 0;
    std::string text; // the whole line, without its line end
};

// Holder of one mutex (the logger's class-wide lock).
class CLock {
public:
    std::mutex& mutex() { return m_mutex; }

private:
    std::mutex m_mutex;
};

class CLogger {
public:
    enum LogLevel {
        LOG_NONE = 0,
        LOG_DEBUG = 1,
        LOG_TRACE = 2,
        LOG_INFO = 3,
        LOG_WARN = 4,
        LOG_ERROR = 5,
        LOG_FATAL = 6
    };
    static const char* const levelStrs[8];
    static const char* const levelStrs_A[8];
    // At most this many lines wait; beyond it the oldest are dropped.
    static const size_t kMaxQueued = 10000;
    // Lines that could not be written are tried again after this many milliseconds.
    static const int kRetryMs = 1000;
    // Bytes of whole lines per write(): within PIPE_BUF, so also a FIFO takes them in one piece.
    static const size_t kWriteChunk = 4096;

    // The single logger; the first call makes it and starts its writer thread.
    static CLogger* Instance();
    // Stops (draining the queue), destroys and forgets the single logger; nothing when there is none.
    static void Release();

    // printf-style lines at `level`; dropped when the level is outside 0..6 or below the minimum.
    void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void LogA(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // As Log, with the source position after the time (cut to 64 characters; LogA_D: 259).
    void Log_D(int level, const char* file, const char* func, int line, const char* format, ...)
        __attribute__((format(printf, 6, 7)));
    void LogA_D(int level, const char* file, const char* func, int line, const char* format, ...)
        __attribute__((format(printf, 6, 7)));
    // As Log, always on the single logger.
    void Log_ex(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // count bytes as "%02X " groups, 16 to a line.
    void LogHex(int level, const unsigned char* bytes, int count);

    // Ends the writer after it wrote every queued line (to "<date>.log").
    void Stop();
    // Replaces the name part of the file name (may hold "/": a sub-folder of the log folder).
    void SetLogDir(const char* name);
    void SetLogLevel(LogLevel level);

    void AddLog(LOG_DATA* data);
    // The oldest queued line, or null; the caller owns it.
    LOG_DATA* GetLog();
    void LogLooper();
    static void* LogThread(void* logger);

    // The common road of every entry point: position empty gives the plain " << LEVEL >> " head.
    void VLog(int level, const std::string& position, size_t positionMax, const char* format, va_list args);

private:
    CLogger();
    ~CLogger();
    void post(int count);
    // Waits for a post, at most timeoutMs (negative: no limit); false on time-out.
    bool waitPosted(int timeoutMs);
    bool writeQueued(const std::string& path);
    // Writes all of `bytes` to `fd`; false on an error.
    static bool writeAll(int fd, const std::string& bytes);
    std::string name() const;

    static std::atomic<CLogger*> _instance;
    static CLock s_lock;

    std::string m_name;
    mutable std::mutex m_nameLock;
    std::atomic<int> m_minLevel{0};
    std::atomic<bool> m_running{false};
    std::thread m_writer;
    std::deque<LOG_DATA*> m_queue;
    std::mutex m_queueLock;
    // Counts posted lines; wakes the writer.
    std::condition_variable m_wake;
    int m_wakeCount = 0;
};

void LogLogA(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogLogD(int level, const char* file, const char* func, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void LogLogAD(int level, const char* file, const char* func, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void LogHex(int level, const unsigned char* bytes, int count);

// Local time now, "%d-%02d-%02d %02d:%02d:%02d".
std::string TimeNowStr();
// Local date now, "%d-%02d-%02d".
std::string DateStr();
// The program's folder (target of /proc/self/exe before its last "/"); empty when unreadable.
std::string GetProcessDir();
// The program's name: its path cut before the last ".", then the part after the last "/".
std::string GetProcessName();
std::string ProcessNameOf(const std::string& exePath);
bool PathFileExists(const char* path);
// Makes the folder and the missing folders above it, mode 0755.
void MkMulDir(const char* path);
// The log folder: "FolvaneLog" in the suite's data folder (the program's temp folder when the
// system has no data location); not created here.
std::string LogFolder();
// GetProcessDir() + "/temp", created.
std::string GetTmpDir();
// Makes the folders of a file path.
void MkMulDir_FilePath(const char* path);
// iconv between the named character sets; `out` is left as it was on any failure.
void code_convert(const char* from, const char* to, const std::string& text, std::string& out);
void UTF8ToGB(const std::string& text, std::string& out);
void GBToUTF8(const std::string& text, std::string& out);
// Replaces `from` by `to` until none is left (each once, left to right, when `to` holds `from`).
std::string SubReplace(const std::string& text, const std::string& from, const std::string& to);
