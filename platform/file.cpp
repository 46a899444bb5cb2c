#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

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
    return 0;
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

int DosClose(HFILE handle) { return ::close(handle) == 0 ? 0 : errno; }
