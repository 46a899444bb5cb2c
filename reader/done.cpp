#include "reader/done.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Files are compared and copied in pieces of this size.
constexpr size_t PIECE = size_t{1} << 16;

// How many names a temporary copy tries before giving up.
constexpr int TEMP_TRIES = 100;

bool fail(std::string& err, const std::string& what, int e)
{
    err = what + ": " + std::strerror(e);
    return false;
}

std::string joined(const std::string& folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    std::string path = folder;
    if (!path.ends_with('/'))
        path.push_back('/');
    return path.append(name);
}

std::string folderof(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameof(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Flushes a folder's entries to disk; 0, or the error.
int syncfolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int err = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return err;
}

// Makes the folders of rel's path under done that are not there yet.
bool makefolders(const std::string& done, std::string_view rel, std::string& err)
{
    for (size_t slash = rel.find('/'); slash != std::string_view::npos; slash = rel.find('/', slash + 1)) {
        const std::string folder = joined(done, rel.substr(0, slash));
        if (mkdir(folder.c_str(), 0777) == 0) {
            const int e = syncfolder(folderof(folder));
            if (e != 0)
                return fail(err, "flushing " + folderof(folder), e);
        } else if (errno != EEXIST) {
            return fail(err, "making folder " + folder, errno);
        }
    }
    return true;
}

// Reads up to n bytes, fewer only at the end of the file; -1 on failure.
ssize_t readfull(int fd, char* buf, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

// Whether the files open at a and b hold the same bytes: 1 they do, 0 they
// do not, -1 (errno set) one of them cannot be read.
int samecontent(int a, int b)
{
    struct stat sa {};
    struct stat sb {};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0)
        return -1;
    if (sa.st_size != sb.st_size)
        return 0;
    std::vector<char> pa(PIECE);
    std::vector<char> pb(PIECE);
    for (;;) {
        const ssize_t na = readfull(a, pa.data(), PIECE);
        const ssize_t nb = readfull(b, pb.data(), PIECE);
        if (na < 0 || nb < 0)
            return -1;
        if (na != nb || std::memcmp(pa.data(), pb.data(), static_cast<size_t>(na)) != 0)
            return 0;
        if (na == 0)
            return 1;
    }
}

// Whether path and target are one name of one file: then there is nothing
// to move, and removing path would lose it.
bool onename(const std::string& path, const std::string& target)
{
    struct stat sp {};
    struct stat st {};
    if (stat(path.c_str(), &sp) != 0 || stat(target.c_str(), &st) != 0)
        return false;
    if (sp.st_dev != st.st_dev || sp.st_ino != st.st_ino || nameof(path) != nameof(target))
        return false;
    if (stat(folderof(path).c_str(), &sp) != 0 || stat(folderof(target).c_str(), &st) != 0)
        return false;
    return sp.st_dev == st.st_dev && sp.st_ino == st.st_ino;
}

// The target is there already: the move is done when it holds the file's
// bytes (the file is removed), and fails otherwise.
bool alreadythere(const std::string& path, const std::string& target, std::string& err)
{
    if (onename(path, target)) {
        err = path + ": the file is already where it would be moved";
        return false;
    }
    const int a = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int ea = errno;
    const int b = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    const int eb = errno;
    const int same = a < 0 || b < 0 ? -1 : samecontent(a, b);
    const int e = a < 0 ? ea : b < 0 ? eb : errno;
    if (a >= 0)
        close(a);
    if (b >= 0)
        close(b);
    if (same < 0)
        return fail(err, "comparing " + path + " with " + target, e);
    if (same == 0) {
        err = target + " is already there and holds other bytes";
        return false;
    }
    if (unlink(path.c_str()) != 0)
        return fail(err, "removing " + path, errno);
    return true;
}

bool writeall(int fd, const char* buf, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, buf, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        buf += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Copies the file open at in into out, with mode, and flushes it to disk;
// 0, or the error.
int copyflushed(int in, int out, mode_t mode)
{
    std::vector<char> piece(PIECE);
    for (;;) {
        const ssize_t n = readfull(in, piece.data(), PIECE);
        if (n < 0 || !writeall(out, piece.data(), static_cast<size_t>(n)))
            return errno;
        if (n == 0)
            break;
    }
    if (fchmod(out, mode) != 0 || fsync(out) != 0)
        return errno;
    return 0;
}

// Creates a new temporary file in folder (its name, beginning with '.', in
// tmp; a walk passes over it); the descriptor, or -1 with errno set.
int maketemp(const std::string& folder, std::string& tmp)
{
    static std::atomic<unsigned> serial{0};
    for (int i = 0; i < TEMP_TRIES; ++i) {
        tmp = joined(folder, ".moving." + std::to_string(getpid()) + "." + std::to_string(serial++));
        const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Copies the file at path into tmp, a new file beside target; false with err.
bool copytotemp(const std::string& path, const std::string& target, std::string& tmp, std::string& err)
{
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || fstat(in, &st) != 0) {
        const int e = errno;
        if (in >= 0)
            close(in);
        return fail(err, "reading " + path, e);
    }
    const int out = maketemp(folderof(target), tmp);
    if (out < 0) {
        const int e = errno;
        close(in);
        return fail(err, "making a copy in " + folderof(target), e);
    }
    int e = copyflushed(in, out, st.st_mode & 07777);
    close(in);
    if (close(out) != 0 && e == 0)
        e = errno;
    if (e != 0) {
        unlink(tmp.c_str());
        return fail(err, "copying " + path + " to " + tmp, e);
    }
    return true;
}

// The move to another file system: a copy under a temporary name, flushed,
// given the target's name (which fails when one is there), then the file
// removed.
bool moveacross(const std::string& path, const std::string& target, std::string& err)
{
    std::string tmp;
    if (!copytotemp(path, target, tmp, err))
        return false;
    const int linked = link(tmp.c_str(), target.c_str());
    const int e = errno;
    unlink(tmp.c_str());
    if (linked != 0)
        return e == EEXIST ? alreadythere(path, target, err)
                           : fail(err, "moving " + path + " to " + target, e);
    const int synced = syncfolder(folderof(target));
    if (synced != 0)
        return fail(err, "flushing " + folderof(target), synced);
    if (unlink(path.c_str()) != 0)
        return fail(err, "removing " + path, errno);
    return true;
}

// Gives the file the target's name, never replacing a file there; 0, or
// the error. A file system that cannot rename so gets a second name and
// loses the first.
int renamenew(const std::string& path, const std::string& target)
{
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (link(path.c_str(), target.c_str()) != 0)
        return errno;
    return unlink(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace

bool movedone(const std::string& path, std::string_view rel, const std::string& done, std::string& err)
{
    err.clear();
    if (rel.empty() || rel.starts_with('/'))
        return fail(err, path, EINVAL);
    if (!makefolders(done, rel, err))
        return false;
    const std::string target = joined(done, rel);
    const int e = renamenew(path, target);
    if (e == EEXIST)
        return alreadythere(path, target, err);
    if (e == EXDEV)
        return moveacross(path, target, err);
    if (e != 0)
        return fail(err, "moving " + path + " to " + target, e);
    syncfolder(folderof(target));  // the file has moved: a failed flush cannot undo that
    return true;
}
