// The walk over record files and the done folder, on trees made in a
// folder of each test's own: what a walk takes and in which order, where
// each file's relative path starts, the names of a list, the trouble a walk
// goes on past, and moves that never replace a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "reader/done.h"
#include "reader/walk.h"
#include "tests/casetable.h"

namespace {

namespace fs = std::filesystem;

void put(const fs::path& p, std::string_view bytes)
{
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string bytesof(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A new, empty folder under base.
fs::path newfolder(const fs::path& base)
{
    std::string name = (base / "talvex-walk.XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr)
        ADD_FAILURE() << "no temporary folder in " << base << ": " << std::strerror(errno);
    return name;
}

// Each test runs in a folder of its own, its current folder.
class InFolder : public testing::Test {
protected:
    void SetUp() override
    {
        root = newfolder(fs::temp_directory_path());
        before = fs::current_path();
        fs::current_path(root);
    }
    void TearDown() override
    {
        fs::current_path(before);
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root);
    }
    fs::path root;
    fs::path before;
};

// A file found, with '|' where its relative path starts.
std::string marked(const FOUND& f) { return f.path.substr(0, f.rel) + "|" + f.path.substr(f.rel); }

struct WALKED {
    std::vector<std::string> files;  // marked
    std::string trouble;             // all of it, in order
};

WALKED walkall(std::vector<std::string> names, const char* list = nullptr, bool nul = false)
{
    const auto w = walkof(std::move(names), list, nul);
    WALKED out;
    FOUND f;
    std::string trouble;
    while (nextfile(*w, f, trouble)) {
        out.trouble += trouble;
        out.files.push_back(marked(f));
    }
    out.trouble += trouble;
    return out;
}

std::string troubleof(const std::string& name, int err) { return name + ": " + std::strerror(err) + "\n"; }

// The tree the walk tests read: record files where a walk takes them, and
// beside them everything it must pass over.
void maketree()
{
    for (const char* f : {"tree/a.sub", "tree/a-b.sub", "tree/a/x.sub", "tree/d.sub/z.sub",
                          "tree/spool/new/n.sub", "tree/spool/cur/c.sub", "tree/tmp/t.sub", "tree/b.txt",
                          "tree/c.SUB", "tree/.hidden.sub", "tree/.hid/y.sub", "tree/spool/tmp/t.sub"})
        put(f, "record");
    fs::create_symlink("a.sub", "tree/link.sub");
    fs::create_symlink("a", "tree/linkdir");
    fs::create_symlink("a", "tree/linkdir.sub");
    ASSERT_EQ(mkfifo("tree/fifo.sub", 0600), 0);
}

// ------------------------------------------------------------------ walk

using Walk = InFolder;

TEST_F(Walk, TakesRecordFilesDepthFirstInByteOrderOfTheirPaths)
{
    maketree();
    const WALKED got = walkall({"tree"});
    // '-' < '.' < '/': a folder sorts as its paths do. Not taken: other
    // names, names beginning with '.', symbolic links (to a file or a
    // folder), a pipe, and the tmp/ of a spool (a tmp/ beside no new/ and
    // cur/ is walked).
    EXPECT_EQ(got.files, (std::vector<std::string>{"tree/|a-b.sub", "tree/|a.sub", "tree/|a/x.sub",
                                                   "tree/|d.sub/z.sub", "tree/|spool/cur/c.sub",
                                                   "tree/|spool/new/n.sub", "tree/|tmp/t.sub"}));
    EXPECT_EQ(got.trouble, "");
}

TEST_F(Walk, NamesGivenAreTakenAsTheyAreInOrder)
{
    maketree();
    const WALKED got =
        walkall({"tree/a.sub", "tree/a", "-", "missing.sub", "tree/b.txt", "tree/link.sub", "tree/a"});
    EXPECT_EQ(got.files, (std::vector<std::string>{"tree/|a.sub", "tree/a/|x.sub", "|-", "|missing.sub",
                                                   "tree/|b.txt", "tree/|link.sub", "tree/a/|x.sub"}));
    EXPECT_EQ(got.trouble, "");
}

TEST_F(Walk, TheRelativePathStartsAfterWhatWasGiven)
{
    maketree();
    put("tree/a/deep/er/w.sub", "record");
    // The first file of a walk of each name given.
    const CASE<const char*, std::string> cases[] = {
        {"a folder", "tree/a", "tree/a/|deep/er/w.sub"},
        {"a folder with a '/'", "tree/a/", "tree/a/|deep/er/w.sub"},
        {"a folder with two", "tree/a//", "tree/a//|deep/er/w.sub"},
        {"a folder by a link", "tree/linkdir", "tree/linkdir/|deep/er/w.sub"},
        {"a spool's tmp/ given", "tree/spool/tmp", "tree/spool/tmp/|t.sub"},
        {"the current folder", ".", "./|tree/a-b.sub"},
        {"a file", "tree/a/x.sub", "tree/a/|x.sub"},
        {"a file here", "x.sub", "|x.sub"},
        {"a file with a '/' after it", "tree/a.sub/", "tree/|a.sub/"},
        {"standard input", "-", "|-"},
    };
    forcases(cases, [](const auto& c) {
        const WALKED got = walkall({c.in});
        ASSERT_FALSE(got.files.empty());
        EXPECT_EQ(got.files[0], c.want);
    });
}

TEST_F(Walk, AFolderThatCannotBeEnteredIsTroubleAndTheWalkGoesOn)
{
    struct {
        const char* name;
        void (*change)();  // after the folder's names are read
        int err;
    } const cases[] = {
        {"removed", [] { fs::remove_all("t/b"); }, ENOENT},
        {"become a file", [] { fs::remove_all("t/b"), put("t/b", "x"); }, ENOTDIR},
        {"become a link", [] { fs::remove_all("t/b"), fs::create_directory_symlink("../u", "t/b"); },
         ENOTDIR},
    };
    forcases(cases, [](const auto& c) {
        fs::remove_all("t");
        for (const char* f : {"t/a.sub", "t/b/x.sub", "t/c.sub", "u/y.sub"})
            put(f, "record");
        const auto w = walkof({"t"}, nullptr, false);
        FOUND f;
        std::string trouble;
        ASSERT_TRUE(nextfile(*w, f, trouble));
        EXPECT_EQ(marked(f), "t/|a.sub");
        c.change();
        ASSERT_TRUE(nextfile(*w, f, trouble));
        EXPECT_EQ(marked(f), "t/|c.sub");
        EXPECT_EQ(trouble, troubleof("t/b", c.err));
        EXPECT_FALSE(nextfile(*w, f, trouble));
        EXPECT_EQ(trouble, "");
    });
}

TEST_F(Walk, AFolderThatCannotBeReadIsTroubleAndTheWalkGoesOn)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "run as root, which reads every folder (the folder removed before it is entered is "
                        "the trouble tested then)";
    for (const char* f : {"t/a.sub", "t/locked/x.sub", "t/z.sub", "locked/y.sub"})
        put(f, "record");
    fs::permissions("t/locked", fs::perms::none);
    fs::permissions("locked", fs::perms::none);
    const WALKED got = walkall({"locked", "t"});
    EXPECT_EQ(got.files, (std::vector<std::string>{"t/|a.sub", "t/|z.sub"}));
    EXPECT_EQ(got.trouble, troubleof("locked", EACCES) + troubleof("t/locked", EACCES));
    fs::permissions("t/locked", fs::perms::owner_all);
    fs::permissions("locked", fs::perms::owner_all);
}

TEST_F(Walk, CountsWhatItHasFoundAndKnowsWhenThatIsAll)
{
    for (const char* f : {"t/a.sub", "t/b/x.sub", "t/b/y.sub", "t/c.sub", "t/d/e/z.sub"})
        put(f, "record");
    put("list", "t/c.sub\n");
    struct {
        const char* name;
        const char* list;
        std::vector<size_t> found;  // after each file
        std::vector<bool> done;
    } const cases[] = {
        // The files of a folder are counted when it is read; done once no
        // folder and no name given is left.
        {"names given", nullptr, {2, 4, 4, 4, 5}, {false, false, false, false, true}},
        // A list is known to be at its end only once it is read to there.
        {"a list", "list", {1}, {false}},
    };
    forcases(cases, [](const auto& c) {
        const auto w = walkof({"t"}, c.list, false);
        EXPECT_EQ(foundsofar(*w), 0U);
        EXPECT_FALSE(walkdone(*w));
        FOUND f;
        std::string trouble;
        std::vector<size_t> found;
        std::vector<bool> done;
        while (nextfile(*w, f, trouble)) {
            found.push_back(foundsofar(*w));
            done.push_back(walkdone(*w));
        }
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(foundsofar(*w), found.back());
        EXPECT_TRUE(walkdone(*w));
    });
}

// ------------------------------------------------------------------ list

TEST_F(Walk, TakesTheNamesOfAList)
{
    maketree();
    struct {
        const char* name;
        std::string list;
        bool nul;
        std::vector<std::string> want;
    } const cases[] = {
        {"one a line; empty lines passed over; the last needs no line end",
         "tree/a.sub\n\ntree/a\n-\nmissing.sub",
         false,
         {"tree/|a.sub", "tree/a/|x.sub", "|-", "|missing.sub"}},
        {"a CR is part of the name", "tree/a.sub\r\n", false, {"tree/|a.sub\r"}},
        {"ended by NUL",
         std::string("tree/a.sub\0\0tree/a\0new\nline.sub\0", 31),
         true,
         {"tree/|a.sub", "tree/a/|x.sub", "|new\nline.sub"}},
        {"empty", "", false, {}},
    };
    forcases(cases, [](const auto& c) {
        put("list", c.list);
        // The names given are not taken with a list.
        const WALKED got = walkall({"tree/b.txt"}, "list", c.nul);
        EXPECT_EQ(got.files, c.want);
        EXPECT_EQ(got.trouble, "");
    });
}

TEST_F(Walk, TakesNamesThatCrossThePiecesOfAListWhole)
{
    std::string list;
    std::vector<std::string> want;
    for (int i = 0; i < 20000; ++i) {
        const std::string name =
            "in/" + std::string(static_cast<size_t>(i % 37), 'x') + std::to_string(i) + ".sub";
        list += name + "\n";
        want.push_back("in/|" + name.substr(3));
    }
    put("list", list);
    EXPECT_EQ(walkall({}, "list").files, want);
}

TEST_F(Walk, ReadsTheListFromStandardInputAsTheWalkGoes)
{
    maketree();
    // Nothing is there to read before it is written: reading ahead is
    // trouble (the read would wait).
    int pipefd[2];
    ASSERT_EQ(pipe2(pipefd, O_NONBLOCK), 0);
    const int stdinwas = dup(STDIN_FILENO);
    dup2(pipefd[0], STDIN_FILENO);
    close(pipefd[0]);
    const auto w = walkof({}, "-", false);
    FOUND f;
    std::string trouble;
    ASSERT_EQ(write(pipefd[1], "tree/a.sub\n", 11), 11);
    EXPECT_TRUE(nextfile(*w, f, trouble));
    EXPECT_EQ(marked(f), "tree/|a.sub");
    EXPECT_EQ(trouble, "");
    ASSERT_EQ(write(pipefd[1], "tree/a\n", 7), 7);
    close(pipefd[1]);
    EXPECT_TRUE(nextfile(*w, f, trouble));
    EXPECT_EQ(marked(f), "tree/a/|x.sub");
    EXPECT_FALSE(nextfile(*w, f, trouble));
    EXPECT_EQ(trouble, "");
    dup2(stdinwas, STDIN_FILENO);
    close(stdinwas);
}

TEST_F(Walk, AListThatCannotBeOpenedIsTrouble)
{
    const WALKED got = walkall({"x.sub"}, "nolist");
    EXPECT_EQ(got.files, std::vector<std::string>{});
    EXPECT_EQ(got.trouble, troubleof("nolist", ENOENT));
}

// -------------------------------------------------------------- movedone

using MoveDone = InFolder;

bool present(const fs::path& p) { return fs::exists(fs::symlink_status(p)); }

// Moves from/in/x.sub to done/a/b/x.sub with each kind of file already
// there (or none), in a folder of the test's own on disk.
void checkmoves(const fs::path& from)
{
    struct {
        const char* name;
        const char* there;  // at the target before; nullptr: nothing
        bool moved;
    } const cases[] = {
        {"nothing there: moved, its folders made", nullptr, true},
        {"the same bytes there: the file removed", "record", true},
        {"other bytes there: both kept", "other", false},
    };
    forcases(cases, [&](const auto& c) {
        fs::remove_all("done");
        fs::create_directory("done");
        const fs::path file = from / "in/x.sub";
        put(file, "record");
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
        if (c.there != nullptr)
            put("done/a/b/x.sub", c.there);
        std::string err;
        EXPECT_EQ(movedone(file.string(), "a/b/x.sub", "done", err), c.moved);
        EXPECT_EQ(present(file), !c.moved);
        EXPECT_EQ(bytesof("done/a/b/x.sub"), c.there != nullptr ? c.there : "record");
        if (c.there == nullptr) {
            EXPECT_EQ(fs::status("done/a/b/x.sub").permissions(),
                      fs::perms::owner_read | fs::perms::group_read);
        }
        EXPECT_EQ(err, c.moved ? "" : "done/a/b/x.sub is already there and holds other bytes");
        EXPECT_EQ(std::distance(fs::directory_iterator("done/a/b"), fs::directory_iterator()), 1)
            << "a temporary copy is left";
    });
}

TEST_F(MoveDone, MovesWithinAFileSystem) { checkmoves(root / "src"); }

TEST_F(MoveDone, MovesAcrossFileSystems)
{
    const fs::path shm = "/dev/shm";
    struct stat here {};
    struct stat there {};
    if (stat(".", &here) != 0 || stat(shm.c_str(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no tmpfs at " << shm << " on a file system of its own beside the temporary folder";
    const fs::path from = newfolder(shm);
    checkmoves(from);
    fs::remove_all(from);
}

TEST_F(MoveDone, AMoveThatCannotBeMadeKeepsTheFile)
{
    struct {
        const char* name;
        const char* file;
        const char* rel;
        const char* done;
        std::string err;
    } const cases[] = {
        {"the file already where it would go", "done/a/x.sub", "a/x.sub", "done",
         "done/a/x.sub: the file is already where it would be moved"},
        {"a file where a folder would be", "in/x.sub", "f/x.sub", "done",
         "moving in/x.sub to done/f/x.sub: " + std::string(std::strerror(ENOTDIR))},
        {"no done folder", "in/x.sub", "x.sub", "nodone",
         "moving in/x.sub to nodone/x.sub: " + std::string(std::strerror(ENOENT))},
    };
    forcases(cases, [](const auto& c) {
        put(c.file, "record");
        put("done/f", "a file");
        std::string err;
        EXPECT_FALSE(movedone(c.file, c.rel, c.done, err));
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(bytesof(c.file), "record");
    });
}

}  // namespace
