#include "reader/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "reader/names.h"

namespace {

constexpr std::string_view RECORD_SUFFIX = ".sub";

// A list is read in pieces of this size.
constexpr size_t LIST_PIECE = size_t{1} << 16;

// The most a folder's names may take: their places are 4-byte offsets.
constexpr size_t ARENA_MAX = std::numeric_limits<uint32_t>::max() - sizeof(dirent::d_name) - 2;

using DIRP = std::unique_ptr<DIR, int (*)(DIR*)>;

// One folder of a walk. The names taken from it, record files and folders
// (a folder with '/' after its name, so that it sorts as the paths beneath
// it do), are kept NUL-ended one after the other in one arena, and their
// offsets there in byte order: a few bytes more than the name each.
struct LEVEL {
    DIRP dir{nullptr, closedir};
    std::string arena{};
    std::vector<uint32_t> order{};
    size_t next = 0;         // in order
    size_t pathlen = 0;      // of the walk's path, up to this folder's '/'
    size_t foldersleft = 0;  // folders in order not yet entered
};

// The names of a list, read a piece at a time as the walk goes.
struct LIST {
    std::string name{};  // as given; "-": standard input
    char end = '\n';     // what ends a name
    int fd = -1;
    bool opened = false;
    bool ended = false;  // nothing more to read: the rest is in buf
    std::string buf{};
    size_t at = 0;  // in buf: where the next name starts
};

enum class KIND { NONE, RECORD, FOLDER };

}  // namespace

struct WALK {
    std::vector<std::string> names{};
    size_t nextname = 0;
    bool haslist = false;
    LIST list{};
    std::string listed{};  // the name last read from the list
    std::vector<LEVEL> levels{};
    std::string path{};  // the folder being walked, with its '/'
    std::string leaf{};  // the name of a folder to enter, without its '/'
    size_t rootlen = 0;  // of path: the folder given and its '/'
    size_t found = 0;
    bool ended = false;
};

namespace {

void addtrouble(std::string& trouble, std::string_view name, int err)
{
    trouble.append(messagename(name)).append(": ").append(std::strerror(err)).append("\n");
}

// ------------------------------------------------------------------ list

bool openlist(LIST& l, std::string& trouble)
{
    l.opened = true;
    l.fd = l.name == "-" ? STDIN_FILENO : open(l.name.c_str(), O_RDONLY | O_CLOEXEC);
    if (l.fd < 0) {
        addtrouble(trouble, l.name, errno);
        l.ended = true;
    }
    return l.fd >= 0;
}

// Reads the next piece of the list after what is left of buf.
void readpiece(LIST& l, std::string& trouble)
{
    l.buf.erase(0, l.at);
    l.at = 0;
    const size_t had = l.buf.size();
    l.buf.resize(had + LIST_PIECE);
    ssize_t n = 0;
    do {
        n = read(l.fd, l.buf.data() + had, LIST_PIECE);
    } while (n < 0 && errno == EINTR);
    l.buf.resize(had + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n > 0)
        return;
    if (n < 0) {
        addtrouble(trouble, l.name, errno);
        l.buf.clear();  // a name cut short by the failure is not one
    }
    l.ended = true;
    if (l.fd != STDIN_FILENO)
        close(l.fd);
    l.fd = -1;
}

// The list's next name into name; false at its end. Empty names are passed
// over; the last name needs no end after it. A CR before a line end is
// part of the name: a name may hold one.
bool readlisted(LIST& l, std::string& name, std::string& trouble)
{
    if (!l.opened && !openlist(l, trouble))
        return false;
    for (;;) {
        const size_t end = l.buf.find(l.end, l.at);
        if (end == std::string::npos && !l.ended) {
            readpiece(l, trouble);
            continue;
        }
        const size_t stop = end == std::string::npos ? l.buf.size() : end;
        name.assign(l.buf, l.at, stop - l.at);
        l.at = end == std::string::npos ? stop : end + 1;
        if (!name.empty())
            return true;
        if (end == std::string::npos)
            return false;
    }
}

// The next name given, or nullptr when there are no more.
const std::string* nextname(WALK& w, std::string& trouble)
{
    if (w.haslist)
        return readlisted(w.list, w.listed, trouble) ? &w.listed : nullptr;
    return w.nextname < w.names.size() ? &w.names[w.nextname++] : nullptr;
}

bool namesended(const WALK& w)
{
    if (w.ended)
        return true;
    if (w.haslist)
        return w.list.ended && w.list.at >= w.list.buf.size();
    return w.nextname == w.names.size();
}

// --------------------------------------------------------------- folders

KIND kindof(int dirfd, const dirent& e)
{
    if (e.d_name[0] == '.')
        return KIND::NONE;
    unsigned char type = e.d_type;
    if (type == DT_UNKNOWN) {
        struct stat st {};
        if (fstatat(dirfd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return KIND::NONE;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    if (type == DT_DIR)
        return KIND::FOLDER;
    if (type == DT_REG && std::string_view(e.d_name).ends_with(RECORD_SUFFIX))
        return KIND::RECORD;
    return KIND::NONE;
}

// What a folder's listing holds besides its names: which of them is a
// spool's tmp/, which is not entered.
struct SPOOL {
    bool hasnew = false;
    bool hascur = false;
    size_t tmp = std::numeric_limits<size_t>::max();  // in order
};

void notespool(SPOOL& s, std::string_view folder, size_t at)
{
    s.hasnew = s.hasnew || folder == "new";
    s.hascur = s.hascur || folder == "cur";
    if (folder == "tmp")
        s.tmp = at;
}

// Takes the names of the level's folder into its arena and sorts them;
// returns the number of record files among them, leaving trouble when the
// folder cannot be read to its end (what was read is walked).
size_t readlevel(LEVEL& l, std::string_view shown, std::string& trouble)
{
    DIR* d = l.dir.get();
    const int fd = dirfd(d);
    SPOOL spool;
    size_t records = 0;
    for (;;) {
        errno = 0;
        const dirent* e = readdir(d);
        if (e == nullptr)
            break;
        const KIND kind = kindof(fd, *e);
        if (kind == KIND::NONE)
            continue;
        if (l.arena.size() > ARENA_MAX) {
            errno = EOVERFLOW;
            break;
        }
        l.order.push_back(static_cast<uint32_t>(l.arena.size()));
        l.arena.append(e->d_name);
        if (kind == KIND::FOLDER) {
            notespool(spool, e->d_name, l.order.size() - 1);
            l.arena.push_back('/');
        }
        records += kind == KIND::RECORD ? 1 : 0;
        l.arena.push_back('\0');
    }
    if (errno != 0)
        addtrouble(trouble, shown, errno);
    if (spool.hasnew && spool.hascur && spool.tmp < l.order.size())
        l.order.erase(l.order.begin() + static_cast<ptrdiff_t>(spool.tmp));
    l.foldersleft = l.order.size() - records;
    l.arena.shrink_to_fit();
    l.order.shrink_to_fit();
    const char* names = l.arena.data();
    std::sort(l.order.begin(), l.order.end(),
              [names](uint32_t a, uint32_t b) { return std::strcmp(names + a, names + b) < 0; });
    return records;
}

// Starts walking the folder open at fd, whose path (with its '/') is
// w.path; shown names it in trouble. False when it cannot be.
bool pushlevel(WALK& w, int fd, std::string_view shown, std::string& trouble)
{
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
        addtrouble(trouble, shown, errno);
        close(fd);
        return false;
    }
    LEVEL& l = w.levels.emplace_back();
    l.dir.reset(d);
    l.pathlen = w.path.size();
    w.found += readlevel(l, shown, trouble);
    return true;
}

void poplevel(WALK& w)
{
    w.levels.pop_back();
    w.path.resize(w.levels.empty() ? 0 : w.levels.back().pathlen);
}

// Enters the folder of the deepest level named folder (with its '/').
void enter(WALK& w, std::string_view folder, std::string& trouble)
{
    const int parent = dirfd(w.levels.back().dir.get());
    w.leaf.assign(folder.substr(0, folder.size() - 1));
    const int fd = openat(parent, w.leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    const size_t had = w.path.size();
    w.path.append(folder);
    const std::string_view shown = std::string_view(w.path).substr(0, w.path.size() - 1);
    if (fd < 0)
        addtrouble(trouble, shown, err);
    if (fd < 0 || !pushlevel(w, fd, shown, trouble))
        w.path.resize(had);
}

// Starts the walk of a folder given by name.
void startfolder(WALK& w, const std::string& name, std::string& trouble)
{
    const int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        addtrouble(trouble, name, errno);
        return;
    }
    w.path.assign(name);
    if (!name.ends_with('/'))
        w.path.push_back('/');
    w.rootlen = w.path.size();
    if (!pushlevel(w, fd, name, trouble))
        w.path.clear();
}

// Where the last component of a file's name starts.
size_t lastcomponent(const std::string& name)
{
    const size_t last = name.find_last_not_of('/');
    if (last == std::string::npos)
        return 0;
    const size_t slash = name.rfind('/', last);
    return slash == std::string::npos ? 0 : slash + 1;
}

// Takes a name given: a folder is started, anything else is the file to
// return (one that is not there too: opening it says so).
bool takegiven(WALK& w, const std::string& name, FOUND& f, std::string& trouble)
{
    struct stat st {};
    if (name != "-" && stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        startfolder(w, name, trouble);
        return false;
    }
    f.path.assign(name);
    f.rel = name == "-" ? 0 : lastcomponent(name);
    ++w.found;
    return true;
}

// The next name of the deepest level: a file into f (true), or a folder
// entered (false).
bool takelevel(WALK& w, FOUND& f, std::string& trouble)
{
    LEVEL& l = w.levels.back();
    const char* name = l.arena.data() + l.order[l.next++];
    const std::string_view entry(name);
    if (entry.ends_with('/')) {
        --l.foldersleft;
        enter(w, entry, trouble);
        return false;
    }
    f.path.assign(w.path).append(entry);
    f.rel = w.rootlen;
    return true;
}

void dropwalk(WALK* w)
{
    if (w->list.fd > STDIN_FILENO)
        close(w->list.fd);
    delete w;  // NOLINT(cppcoreguidelines-owning-memory): the walk's own deleter
}

}  // namespace

std::unique_ptr<WALK, void (*)(WALK*)> walkof(std::vector<std::string> names, const char* list, bool nul)
{
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): owned by the pointer returned
    std::unique_ptr<WALK, void (*)(WALK*)> w(new WALK, dropwalk);
    w->names = std::move(names);
    if (list != nullptr) {
        w->haslist = true;
        w->list.name = list;
        w->list.end = nul ? '\0' : '\n';
    }
    return w;
}

bool nextfile(WALK& w, FOUND& f, std::string& trouble)
{
    trouble.clear();
    while (!w.ended) {
        if (!w.levels.empty()) {
            if (w.levels.back().next == w.levels.back().order.size())
                poplevel(w);
            else if (takelevel(w, f, trouble))
                return true;
            continue;
        }
        const std::string* name = nextname(w, trouble);
        if (name == nullptr)
            w.ended = true;
        else if (takegiven(w, *name, f, trouble))
            return true;
    }
    return false;
}

size_t foundsofar(const WALK& w) { return w.found; }

bool walkdone(const WALK& w)
{
    return namesended(w) &&
           std::all_of(w.levels.begin(), w.levels.end(), [](const LEVEL& l) { return l.foldersleft == 0; });
}
