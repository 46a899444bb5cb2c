// Preloaded into the program by the fault tests: makes chosen calls on the
// record file fail as a failing disk or file system would. TALVEX_FAULTS
// lists them, comma-separated, each CALL=ERRNO (every such call fails) or
// CALL=ERRNO*COUNT (the first COUNT fail, the later ones go through), e.g.
// "renameat2=22,link=5*1". The calls:
//   write     a write to a plain file (never the terminal's)
//   fsync     the flush of a plain file
//   fsyncdir  the flush of a folder
//   fstat     the status of a plain file (the real call is made, its
//             answer dropped)
//   renameat2, link
// An entry slow=MS makes each write to a plain file and each flush, of a
// plain file or a folder, wait MS milliseconds first, as a slow disk would,
// to widen the moment of storing. An entry log=PATH (the last one: it runs
// to the end) appends to PATH the file of each fstat made to fail, so that
// a test can tell which file the fault struck.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

struct RULE {
    const char* call = nullptr;
    int failed = 0;  // how many calls it has failed so far
};

RULE rules[] = {{"write"}, {"fsync"}, {"fsyncdir"}, {"fstat"}, {"renameat2"}, {"link"}};

template <typename F>
F real(const char* name)
{
    // dlsym hands a function over as a data pointer.
    void* f = dlsym(RTLD_NEXT, name);
    return reinterpret_cast<F>(f);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

// The value of the entry NAME=VALUE in TALVEX_FAULTS, a list of such
// entries separated by commas; nullptr when there is none.
const char* faultentry(const char* name)
{
    const char* faults = getenv("TALVEX_FAULTS");
    const size_t n = strlen(name);
    for (const char* p = faults; p != nullptr && *p != '\0';
         p = strchr(p, ',') ? strchr(p, ',') + 1 : nullptr)
        if (strncmp(p, name, n) == 0 && p[n] == '=')
            return p + n + 1;
    return nullptr;
}

// The errno value the call is to fail with now, 0 to let it through.
int fault(const char* call)
{
    const char* value = faultentry(call);
    if (value == nullptr)
        return 0;
    RULE* rule = nullptr;
    for (RULE& r : rules)
        if (strcmp(r.call, call) == 0)
            rule = &r;
    char* end = nullptr;
    const long err = strtol(value, &end, 10);
    const long count = *end == '*' ? strtol(end + 1, nullptr, 10) : -1;
    if (count >= 0 && rule->failed >= count)
        return 0;
    ++rule->failed;
    return static_cast<int>(err);
}

// Waits the milliseconds of the slow entry, if there is one.
void slowdown()
{
    if (const char* value = faultentry("slow")) {
        const long ms = strtol(value, nullptr, 10);
        const timespec wait{ms / 1000, ms % 1000 * 1000000};
        nanosleep(&wait, nullptr);
    }
}

// Appends the file that descriptor fd stands for to the log, if asked.
void logfile(int fd)
{
    const char* log = faultentry("log");
    if (log == nullptr)
        return;
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    const int out = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (n <= 0 || out < 0) {
        if (out >= 0)
            close(out);
        return;
    }
    path[n] = '\n';
    real<ssize_t (*)(int, const void*, size_t)>("write")(out, path, static_cast<size_t>(n) + 1);
    close(out);
}

bool isa(int fd, mode_t type)
{
    struct stat st {};
    return real<int (*)(int, struct stat*)>("fstat")(fd, &st) == 0 && (st.st_mode & S_IFMT) == type;
}

int failwith(int err)
{
    errno = err;
    return -1;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t count)
{
    if (isa(fd, S_IFREG)) {
        slowdown();
        if (const int err = fault("write"))
            return failwith(err);
    }
    return real<ssize_t (*)(int, const void*, size_t)>("write")(fd, buf, count);
}

int fsync(int fd)
{
    slowdown();
    if (const int err = fault(isa(fd, S_IFDIR) ? "fsyncdir" : isa(fd, S_IFREG) ? "fsync" : ""))
        return failwith(err);
    return real<int (*)(int)>("fsync")(fd);
}

int fstat(int fd, struct stat* st)
{
    const int r = real<int (*)(int, struct stat*)>("fstat")(fd, st);
    if (r == 0 && S_ISREG(st->st_mode)) {
        if (const int err = fault("fstat")) {
            logfile(fd);
            return failwith(err);
        }
    }
    return r;
}

int renameat2(int olddir, const char* oldpath, int newdir, const char* newpath, unsigned flags)
{
    if (const int err = fault("renameat2"))
        return failwith(err);
    return real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(olddir, oldpath, newdir,
                                                                                    newpath, flags);
}

int link(const char* oldpath, const char* newpath)
{
    if (const int err = fault("link"))
        return failwith(err);
    return real<int (*)(const char*, const char*)>("link")(oldpath, newpath);
}

}  // extern "C"
