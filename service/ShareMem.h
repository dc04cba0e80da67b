#pragma once
// One SysV shared-memory segment of a command, named by a key the client derived with ftok.
#include <cstddef>
#include <sys/types.h>

struct ShareMem {
    key_t key = -1;
    int shmid = -1;
    void* addr = reinterpret_cast<void*>(-1);
    size_t size = 0; // bytes, known once attached

    // Looks the segment up (never creates it) and attaches it for reading and writing. Segments that
    // another user made or owns are neither attached nor later removed. False, with the reason on stderr, on failure.
    bool attach();
    bool attached() const { return addr != reinterpret_cast<void*>(-1) && addr != nullptr; }
    void detach();
    // Detaches and asks the system to remove the segment (when its id is known).
    void Delete();
};
