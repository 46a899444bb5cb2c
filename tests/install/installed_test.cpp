// The program as `cmake --install` lays it out in a prefix of its own (the
// test suite installs it there first), or as a package unpacked elsewhere
// lays it out (TALVEX_TEST_PREFIX names that prefix): the files where they
// belong, and the installed program run by name from an unrelated folder.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/e2e.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

const fs::path PREFIX =
    std::getenv("TALVEX_TEST_PREFIX") != nullptr ? std::getenv("TALVEX_TEST_PREFIX") : TALVEX_PREFIX;

std::string head(const fs::path& file, size_t n)
{
    std::ifstream in(file, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    s.resize(static_cast<size_t>(in.gcount()));
    return s;
}

// A program run by name, found through PATH with the prefix's bin folder
// first. The harness looks the name up in the test's own PATH, and the
// program is given the same.
vt::Options byname(const TempDir& dir, std::vector<std::string> argv)
{
    const char* path = std::getenv("PATH");
    const std::string bin = (PREFIX / "bin").string();
    if (path == nullptr || !std::string(path).starts_with(bin + ":"))
        ::setenv("PATH", (bin + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
    vt::Options o = program(dir);
    o.argv = std::move(argv);
    o.env.emplace_back("PATH", std::getenv("PATH"));
    return o;
}

TEST(Installed, FilesStandWhereTheyBelong)
{
    for (const char* prog : {"bin/talvex", "bin/talvex-read"}) {
        SCOPED_TRACE(prog);
        struct stat st {};
        ASSERT_EQ(::stat((PREFIX / prog).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0111, 0111u) << "executable by all";
    }

    // gzip -9n: the gzip magic, deflate, and no name or time stored.
    const char* const compressed[] = {"share/man/man1/talvex.1.gz", "share/man/man1/talvex-read.1.gz",
                                      "share/man/man7/talvex-serve.7.gz", "share/doc/talvex/changelog.gz"};
    for (const char* gz : compressed) {
        SCOPED_TRACE(gz);
        const std::string h = head(PREFIX / gz, 10);
        ASSERT_EQ(h.size(), 10u);
        EXPECT_EQ(h.substr(0, 3), "\x1f\x8b\x08");
        EXPECT_EQ(h[3] & 0x08, 0) << "no file name";
        EXPECT_EQ(h.substr(4, 4), std::string(4, '\0')) << "no time";
    }
    EXPECT_TRUE(fs::is_regular_file(PREFIX / "share/doc/talvex/README.md"));
    EXPECT_TRUE(fs::is_regular_file(PREFIX / "share/doc/talvex/copyright"));

    // The page carries the project's version.
    TempDir dir;
    vt::Options o = byname(dir, {"gzip", "-dc", (PREFIX / "share/man/man1/talvex.1.gz").string()});
    o.out = vt::Io::pipe;
    vt::Term t(o);
    EXPECT_EQ(t.wait_exit(), vt::Exit::exited(0)) << t.err();
    EXPECT_NE(t.out().find(std::string(".TH TALVEX 1 ")), std::string::npos);
    EXPECT_NE(t.out().find(std::string("\"talvex ") + TALVEX_VERSION + "\""), std::string::npos);
    EXPECT_NE(t.out().find(".SH NAME\ntalvex \\- "), std::string::npos);
}

// The shortest whole run: the No box alone, then straight to the
// confirmation; the record lands in the folder the program was started in,
// and the installed reader finds it sound.
TEST(Installed, RunsTheFormByNameFromAnyFolder)
{
    TempDir dir;
    vt::Term t(byname(dir, {"talvex"}));
    ASSERT_TRUE(showing(t, HEADING));
    t.send(markbox(14));
    finish(t);
    EXPECT_EQ(t.wait_exit(), vt::Exit::exited(0)) << t.err();
    EXPECT_EQ(dir.read().size(), 153u);
    EXPECT_TRUE(dir.read().starts_with("**@@KOR DATA@@**0,1,")) << dir.read();

    // The installed reader takes the installed program's record.
    vt::Options r = byname(dir, {"talvex-read", "--check", "talvex.sub"});
    r.out = vt::Io::pipe;
    vt::Term check(r);
    EXPECT_EQ(check.wait_exit(), vt::Exit::exited(0)) << check.err();
    EXPECT_EQ(check.out(), "");

    TempDir other;
    vt::Options o = byname(other, {"talvex", "--version"});
    o.out = vt::Io::pipe;
    vt::Term v(o);
    EXPECT_EQ(v.wait_exit(), vt::Exit::exited(0));
    EXPECT_EQ(v.out(), std::string("talvex ") + TALVEX_VERSION + "\n");
}

}  // namespace
