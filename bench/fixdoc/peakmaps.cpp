// A probe preloaded into a program (LD_PRELOAD, see peak-breakdown): a thread watches the
// process's resident memory and, on every new high, takes a copy of /proc/self/smaps; at exit
// the copy taken at the peak is written to $PEAKMAPS_OUT with "Peak:" (kB) and "VmHWM:" lines.
// The probe's own thread stack and buffers are left out of the copy's mappings ("Probe:" says
// where they are). Linux only; bench use, never linked into the suite.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

namespace {

const size_t kBuffer = size_t(8) << 20; // bytes of smaps text a snapshot may hold
char* g_snap = nullptr;                 // the snapshot at the highest resident memory seen
char* g_scratch = nullptr;              // the snapshot being read
size_t g_snapLength = 0;
std::atomic<long> g_peakKb{0};
pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER; // guards the snapshots: the watch and exit both take them
std::atomic<unsigned long> g_stack{0};               // an address on the probe's stack

// Resident memory now, in kB; 0 when unknown.
long residentKb()
{
    char b[128];
    const int fd = open("/proc/self/statm", O_RDONLY);
    if (fd < 0)
        return 0;
    const ssize_t n = read(fd, b, sizeof b - 1);
    close(fd);
    if (n <= 0)
        return 0;
    b[n] = 0;
    long size = 0, resident = 0;
    return sscanf(b, "%ld %ld", &size, &resident) == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Takes a snapshot if resident memory is above the highest seen so far by some margin (kB).
void snapshotAbove(long margin)
{
    pthread_mutex_lock(&g_mutex);
    const long now = residentKb();
    const int fd = now > g_peakKb + margin ? open("/proc/self/smaps", O_RDONLY) : -1;
    if (fd >= 0) {
        size_t n = 0;
        ssize_t got = 0;
        while (n < kBuffer && (got = read(fd, g_scratch + n, kBuffer - n)) > 0)
            n += size_t(got);
        close(fd);
        std::swap(g_snap, g_scratch);
        g_snapLength = n;
        g_peakKb = now;
    }
    pthread_mutex_unlock(&g_mutex);
}

void* watch(void*)
{
    int local = 0;
    g_stack = reinterpret_cast<unsigned long>(&local);
    for (;;) {
        snapshotAbove(64);
        const timespec pause{0, 200 * 1000};
        nanosleep(&pause, nullptr);
    }
    return nullptr;
}

void report()
{
    const char* out = getenv("PEAKMAPS_OUT");
    if (!out || !g_snap)
        return;
    snapshotAbove(0);
    pthread_mutex_lock(&g_mutex);
    FILE* f = fopen(out, "w");
    if (f) {
        fwrite(g_snap, 1, g_snapLength, f);
        fprintf(f, "Peak: %ld\n", g_peakKb.load());
        fprintf(f, "Probe: %lx %lx %lx\n", g_stack.load(), reinterpret_cast<unsigned long>(g_snap),
                reinterpret_cast<unsigned long>(g_scratch));
        FILE* status = fopen("/proc/self/status", "r");
        char line[256];
        while (status && fgets(line, sizeof line, status))
            if (strncmp(line, "VmHWM:", 6) == 0)
                fputs(line, f);
        if (status)
            fclose(status);
        fclose(f);
    }
    pthread_mutex_unlock(&g_mutex);
}

__attribute__((constructor)) void start()
{
    void* a = mmap(nullptr, kBuffer, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void* b = mmap(nullptr, kBuffer, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (a == MAP_FAILED || b == MAP_FAILED)
        return;
    g_snap = static_cast<char*>(a);
    g_scratch = static_cast<char*>(b);
    pthread_t t;
    if (pthread_create(&t, nullptr, watch, nullptr) == 0)
        pthread_detach(t);
    atexit(report);
}

} // namespace
