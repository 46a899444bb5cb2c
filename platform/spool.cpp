// Delivery into a spool folder, as a mail folder takes mail: a record is
// written under tmp/, flushed, and only then moved into new/, so that new/
// never holds a partial file; the names are unique without any lock between
// the runs that share the spool.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/created.h"
#include "platform/platform.h"

namespace {

// A file left in tmp/ this long is a killed run's, as a mail folder's
// readers reckon; at most this many entries of tmp/ are looked at a start.
constexpr time_t STALE_SECONDS = time_t{36} * 60 * 60;
constexpr int CLEAN_ENTRIES = 300;
// New names drawn where new/ already has a file of the name.
constexpr int NAME_TRIES = 8;

// The host's name as one path component: letters, digits, '-' and '.'
// kept, anything else (a '/' or a ':' among them) replaced.
void hostpart(char* out, size_t size)
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0')
        std::strcpy(host, "localhost");
    size_t n = 0;
    for (const char* p = host; *p != '\0' && n + 1 < size; ++p) {
        const char c = *p;
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.';
        out[n++] = kept ? c : '_';
    }
    out[n] = '\0';
}

// A name no other run draws, here or on another host: the time to the
// microsecond, the process, 64 random bits and the host; it begins with a
// digit, never a '.'.
int drawname(char* out, size_t size)
{
    uint64_t random = 0;
    ssize_t n = 0;
    do
        n = ::getrandom(&random, sizeof random, 0);
    while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof random))
        return n < 0 ? errno : EIO;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char host[65];
    hostpart(host, sizeof host);
    const int len = std::snprintf(
        out, size, "%lld.M%06ldP%ldR%016llx.%s.sub", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000,
        static_cast<long>(::getpid()), static_cast<unsigned long long>(random), host);
    return len > 0 && static_cast<size_t>(len) < size ? 0 : ENAMETOOLONG;
}

// dir/part/name into out; ENAMETOOLONG when it does not fit.
int joinpath(char* out, size_t size, const char* dir, const char* part, const char* name)
{
    const int len = std::snprintf(out, size, "%s/%s%s", dir, part, name);
    return len > 0 && static_cast<size_t>(len) < size ? 0 : ENAMETOOLONG;
}

// Removes one entry of tmp/ where it is a plain file older than the stale
// age whose lock this run can take: a run still open holds its file's lock.
void cleanone(int tmp, const char* name, time_t now)
{
    struct stat st {};
    if (name[0] == '.' || ::fstatat(tmp, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        now - st.st_mtime <= STALE_SECONDS)
        return;
    const int fd = ::openat(tmp, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat held {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
        ::fstatat(tmp, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == st.st_dev &&
        held.st_ino == st.st_ino)
        ::unlinkat(tmp, name, 0);
    ::close(fd);
}

void cleanstale(int tmp)
{
    const int fd = ::dup(tmp);
    DIR* d = fd < 0 ? nullptr : ::fdopendir(fd);
    if (d == nullptr) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    const time_t now = std::time(nullptr);
    int seen = 0;
    while (const dirent* e = ::readdir(d)) {
        if (++seen > CLEAN_ENTRIES)
            break;
        cleanone(tmp, e->d_name, now);
    }
    ::closedir(d);
}

// A folder of the spool, opened for its group and for flushing.
int openfolder(const char* dir, const char* part, int* fd, int how = O_RDONLY)
{
    char path[PATH_MAX];
    if (const int err = joinpath(path, sizeof path, dir, part, ""))
        return err;
    *fd = ::open(path, how | O_DIRECTORY | O_CLOEXEC);
    return *fd < 0 ? errno : 0;
}

// The created file gets the group of tmp/ (which a set-group-id folder
// gives it by itself) before it is made readable to that group.
int share(HFILE fd, int tmp)
{
    struct stat folder {};
    struct stat own {};
    if (::fstat(tmp, &folder) != 0 || ::fstat(fd, &own) != 0)
        return errno;
    if (own.st_gid != folder.st_gid && ::fchown(fd, static_cast<uid_t>(-1), folder.st_gid) != 0)
        return errno;
    return ::fchmod(fd, 0640) == 0 ? 0 : errno;
}

int createin(const char* dir, int tmp, HFILE* handle)
{
    char name[NAME_MAX + 1];
    char path[PATH_MAX];
    int err = drawname(name, sizeof name);
    if (err == 0)
        err = joinpath(path, sizeof path, dir, "tmp/", name);
    if (err == 0)
        err = createnew(path, true, handle);
    if (err != 0)
        return err;
    if ((err = share(*handle, tmp)) != 0) {
        created.open = 0;
        ::unlink(path);
        ::close(*handle);
        created.fd = -1;
    }
    return err;
}

// Moves the file to new/ under a name no file there has: rename without
// replacing, or, on a file system that refuses that, a second link and the
// first one removed. Until it stands at its new name alone, both names are
// the created file's, and either is removed when the run ends before its
// record is stored.
int movetonew()
{
    char name[NAME_MAX + 1];
    std::strcpy(name, std::strrchr(created.name, '/') + 1);
    for (int i = 0; i < NAME_TRIES; ++i) {
        if (i > 0) {
            if (const int err = drawname(name, sizeof name))
                return err;
        }
        if (const int err = joinpath(created.next, sizeof created.next, created.spool, "new/", name))
            return err;
        bool linked = false;
        if (::renameat2(AT_FDCWD, created.name, AT_FDCWD, created.next, RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL && errno != ENOSYS) {
                if (errno == EEXIST)
                    continue;
                return errno;
            }
            if (::link(created.name, created.next) != 0) {
                if (errno == EEXIST)
                    continue;
                return errno;
            }
            linked = true;
        }
        char old[PATH_MAX];
        std::strcpy(old, created.name);
        created.delivered = true;
        std::strcpy(created.name, created.next);
        if (linked)
            ::unlink(old);
        created.next[0] = '\0';
        return 0;
    }
    return EEXIST;
}

}  // namespace

int DosOpenSpool(const char* dir, HFILE* handle, const char** part)
{
    *part = "";
    if (std::strlen(dir) >= sizeof created.spool)
        return ENAMETOOLONG;
    struct stat st {};
    if (::stat(dir, &st) != 0)
        return errno;
    int tmp = -1;
    int err = openfolder(dir, "tmp/", &tmp);
    if (err != 0) {
        *part = "tmp/";
        return err;
    }
    // new/ may be write-and-search only for the form's user (mode 2370: it
    // can put files in but not list them): then it is only looked up.
    int fresh = -1;
    if ((err = openfolder(dir, "new/", &fresh)) == EACCES)
        err = openfolder(dir, "new/", &fresh, O_PATH);
    if (err != 0) {
        *part = "new/";
    } else {
        ::close(fresh);
        cleanstale(tmp);
        err = createin(dir, tmp, handle);
        if (err == 0)
            std::strcpy(created.spool, dir);
    }
    ::close(tmp);
    return err;
}

int DosDeliver(HFILE handle)
{
    if (created.open == 0 || handle != created.fd || created.spool[0] == '\0')
        return EBADF;
    if (!created.delivered) {
        if (const int err = movetonew())
            return err;
    }
    int fresh = -1;
    int err = openfolder(created.spool, "new/", &fresh);
    if (err == 0) {
        err = DosResetBuffer(fresh);
        ::close(fresh);
    } else if (err == EACCES) {
        // A new/ that cannot be opened to be flushed is flushed with the
        // whole file system that holds it, through the file now in it.
        err = ::syncfs(handle) == 0 ? 0 : errno;
    }
    return err;
}
