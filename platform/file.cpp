#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/platform.h"

namespace {

// The file this run created and has not closed yet, named and identified
// as it was when it was created; kept in fixed storage, for it is removed
// from a signal handler too.
struct CREATED {
    char name[256] = {};
    dev_t dev = 0;
    ino_t ino = 0;
    int fd = -1;
    volatile sig_atomic_t open = 0;
};

CREATED created;

void remember(const char* name, int fd)
{
    struct stat st {};
    if (std::strlen(name) >= sizeof created.name || ::fstat(fd, &st) != 0)
        return;
    std::strcpy(created.name, name);
    created.dev = st.st_dev;
    created.ino = st.st_ino;
    created.fd = fd;
    created.open = 1;
}

}  // namespace

// Only "create new" is offered: the program never opens an existing file.
// The file holds answers a reader would not share (a card number), so it is
// readable and writable by its owner only; writing is denied to other
// processes by an exclusive lock held while it is open.
int DosOpen(const char* name, HFILE* handle, uint16_t* action, uint32_t size, uint16_t, uint16_t flags,
            uint16_t mode, uint32_t)
{
    if (flags != FILE_CREATE_NEW || size != 0)
        return EINVAL;
    int access = (mode & 0x0003) == OPEN_READ_WRITE ? O_RDWR : O_WRONLY;
    int fd = ::open(name, access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    // Only another holder of the lock refuses the file; a file system that
    // has no locks gets the file without one.
    if ((mode & OPEN_DENY_WRITE) && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        ::unlink(name);
        return EWOULDBLOCK;
    }
    *handle = fd;
    if (action)
        *action = 2;  // created
    remember(name, fd);
    return 0;
}

int DosQueryExisting(const char* name)
{
    struct stat st {};
    if (::fstatat(AT_FDCWD, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return EXISTING_NONE;
    // Another run holds its lock for as long as it runs; a shared lock of
    // our own, taken and dropped again, shows whether one is held.
    int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        if (held)
            return EXISTING_INUSE;
    }
    return st.st_size == 0 ? EXISTING_EMPTY : EXISTING_FILLED;
}

// Only the very file that was created is removed: a file put in its place
// since (another run's, after this one's was removed by hand) is not this
// run's to remove.
void dropunstored()
{
    if (created.open == 0)
        return;
    created.open = 0;
    struct stat st {};
    if (::fstatat(AT_FDCWD, created.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == created.dev &&
        st.st_ino == created.ino)
        ::unlink(created.name);
}

int DosWrite(HFILE handle, const void* buf, uint32_t count, uint32_t* written)
{
    ssize_t n = 0;
    do
        n = ::write(handle, buf, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        *written = 0;
        return errno;
    }
    *written = static_cast<uint32_t>(n);
    return 0;
}

int DosNewSize(HFILE handle, uint32_t size)
{
    if (::ftruncate(handle, size) != 0 || ::lseek(handle, size, SEEK_SET) < 0)
        return errno;
    return 0;
}

int DosResetBuffer(HFILE handle)
{
    int r = 0;
    do
        r = ::fsync(handle);
    while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

// The record file is closed once its record is stored, and only then.
int DosClose(HFILE handle)
{
    if (handle == created.fd)
        created.open = 0;
    return ::close(handle) == 0 ? 0 : errno;
}
