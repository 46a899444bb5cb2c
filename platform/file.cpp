#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/created.h"
#include "platform/platform.h"

CREATED created;

namespace {

bool iscreated(const struct stat& st) { return st.st_dev == created.dev && st.st_ino == created.ino; }

// The file's device and inode, from its descriptor or, where that fails,
// from the name it was created under a moment ago.
int identify(const char* path, int fd, struct stat& st)
{
    if (::fstat(fd, &st) == 0 || ::fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return 0;
    return errno;
}

// The folder that holds `name` is gone: missing, no folder, or removed
// while it was the current directory (no link left to it).
bool foldergone(const char* name)
{
    char folder[PATH_MAX];
    const char* slash = std::strrchr(name, '/');
    if (slash == nullptr) {
        std::strcpy(folder, ".");
    } else {
        const size_t n = slash == name ? 1 : static_cast<size_t>(slash - name);
        std::memcpy(folder, name, n);
        folder[n] = '\0';
    }
    struct stat st {};
    return ::stat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_nlink == 0;
}

}  // namespace

int createnew(const char* path, bool lock, HFILE* handle)
{
    if (std::strlen(path) >= sizeof created.name)
        return ENAMETOOLONG;
    const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    // Only another holder of the lock refuses the file; a file system that
    // has no locks gets the file without one.
    int err = lock && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? EWOULDBLOCK : 0;
    struct stat st {};
    if (err == 0)
        err = identify(path, fd, st);
    if (err != 0) {
        ::close(fd);
        ::unlink(path);
        return err;
    }
    created.open = 0;
    std::strcpy(created.name, path);
    emptyname(created.next);
    created.dev = st.st_dev;
    created.ino = st.st_ino;
    created.fd = fd;
    created.delivered = false;
    created.open = 1;
    *handle = fd;
    return 0;
}

void unlinkifcreated(const char* path)
{
    struct stat st {};
    if (path[0] != '\0' && ::fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) == 0 && iscreated(st))
        ::unlink(path);
}

// Only "create new" is offered: the program never opens an existing file.
// The file holds answers a reader would not share (a card number), so it is
// readable and writable by its owner only; writing is denied to other
// processes by an exclusive lock held while it is open.
int DosOpen(const char* name, HFILE* handle, uint16_t* action, uint32_t size, uint16_t, uint16_t flags,
            uint16_t mode, uint32_t)
{
    if (flags != FILE_CREATE_NEW || size != 0 || (mode & 0x0003) != OPEN_READ_WRITE)
        return EINVAL;
    emptyname(created.spool);
    if (const int err = createnew(name, (mode & OPEN_DENY_WRITE) != 0, handle))
        return err;
    if (action)
        *action = 2;  // created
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

// The name is looked up as it is, a link not followed: a link, even one to
// this very file, is another file.
int DosQueryPlace(HFILE handle)
{
    if (created.open == 0 || handle != created.fd)
        return EBADF;
    struct stat own {};
    if (::fstat(handle, &own) != 0)
        return errno;
    // A record delivered into the spool's new/ may be taken from there by
    // the bureau's collector at once: while some name still leads to the
    // file, it is stored, wherever that name now is.
    if (created.delivered && own.st_nlink > 0)
        return PLACE_KEPT;
    struct stat st {};
    if (::fstatat(AT_FDCWD, created.name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!iscreated(st))
            return PLACE_OTHER;
        return own.st_nlink > 0 ? PLACE_KEPT : PLACE_REMOVED;
    }
    if (errno == ENOTDIR || (errno == ENOENT && foldergone(created.name)))
        return PLACE_NOFOLDER;
    return errno == ENOENT ? PLACE_REMOVED : errno;
}

// Only the very file that was created is removed: a file put in its place
// since (another run's, after this one's was removed by hand) is not this
// run's to remove. A file in the spool's new/ is whole, and may be in a
// reader's hands already: it is removed from new/ but not emptied.
void dropunstored()
{
    if (created.open == 0)
        return;
    created.open = 0;
    if (!created.delivered) [[maybe_unused]]
        int r = ::ftruncate(created.fd, 0);
    unlinkifcreated(created.next);
    unlinkifcreated(created.name);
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
    if (handle == created.fd) {
        created.open = 0;
        created.fd = -1;
    }
    return ::close(handle) == 0 ? 0 : errno;
}
