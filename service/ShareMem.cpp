#include "ShareMem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

bool ShareMem::attach()
{
    if (key == -1) {
        std::fprintf(stderr, "shmget: %s\n", std::strerror(ENOENT));
        return false;
    }
    const int id = ::shmget(key, 0, 0);
    if (id < 0) {
        std::fprintf(stderr, "shmget: %s\n", std::strerror(errno));
        return false;
    }
    shmid_ds ds;
    if (::shmctl(id, IPC_STAT, &ds) < 0) {
        std::fprintf(stderr, "shmget: %s\n", std::strerror(errno));
        return false;
    }
    // Only the service user's own segments: a path must not let a client read or remove others'.
    // The owner can be handed over (IPC_SET), the creator cannot: both must be this user.
    if (ds.shm_perm.uid != ::geteuid() || ds.shm_perm.cuid != ::geteuid()) {
        std::fprintf(stderr, "shmget: %s\n", std::strerror(EACCES));
        return false;
    }
    shmid = id;
    size = ds.shm_segsz;
    void* p = ::shmat(shmid, nullptr, 0);
    if (p == reinterpret_cast<void*>(-1) || p == nullptr) {
        std::fprintf(stderr, "shmat: %s\n", std::strerror(p ? errno : EFAULT));
        if (p == nullptr)
            ::shmdt(p);
        return false;
    }
    addr = p;
    return true;
}

void ShareMem::detach()
{
    if (addr == reinterpret_cast<void*>(-1))
        return;
    if (::shmdt(addr) < 0)
        std::fprintf(stderr, "shmdt: %s\n", std::strerror(errno));
    addr = reinterpret_cast<void*>(-1);
}

void ShareMem::Delete()
{
    detach();
    if (shmid != -1) {
        ::shmctl(shmid, IPC_RMID, nullptr);
        shmid = -1;
    }
}
