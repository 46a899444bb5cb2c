// Shared pieces of the end-to-end tests: a fresh working folder per test, the
// program started in a terminal there, and waits for what it shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "tests/casetable.h"
#include "tests/e2e/vtharness.h"

namespace e2e {

// A file's bytes; "" where it cannot be read.
inline std::string contents(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A new empty folder, removed again at the end of the test.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "talvex-e2e-XXXXXX").string();
        path = ::mkdtemp(templ.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path file() const { return path / "talvex.sub"; }
    std::string read() const { return contents(file()); }
};

inline vt::Options program(const TempDir& dir, int rows = 25, int cols = 80,
                           const char* term = "xterm-256color")
{
    vt::Options o;
    o.argv = {TALVEX_BIN};
    o.cwd = dir.path.string();
    o.rows = rows;
    o.cols = cols;
    o.env = {{"TERM", term}};
    o.err = vt::Io::pipe;
    return o;
}

// The first row of each screen.
inline constexpr const char* HEADING =
    "Please read the documentation to ensure proper processing of your request";
inline constexpr const char* PAGE2 = "Current OS/2 interest (enter one letter): ";
inline constexpr const char* PAGE3 = "For electronic processing, the BPA requires a verification code";
inline constexpr const char* CONFIRM = "Have you finished entering data (Y or N)?";

// Waits until the screen whose first row is `heading` is shown; a failure
// shows the terminal as it stands.
inline testing::AssertionResult showing(vt::Term& t, const char* heading)
{
    if (t.wait_text_at(0, 0, heading))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "not showing \"" << heading << "\"\n" << t.dump();
}

// Waits until the cursor stands at (row, col).
inline bool cursorat(vt::Term& t, int row, int col)
{
    return t.wait_for([&](const vt::Term& x) { return x.cursor().row == row && x.cursor().col == col; });
}

// Key strings as an xterm sends them in normal cursor mode.
inline constexpr const char* TAB = "\t";
inline constexpr const char* SHIFT_TAB = "\x1b[Z";
inline constexpr const char* PGDN = "\x1b[6~";
inline constexpr const char* PGUP = "\x1b[5~";
inline constexpr const char* LEFT = "\x1b[D";
inline constexpr const char* DOWN = "\x1b[B";
inline constexpr const char* DEL = "\x1b[3~";
inline constexpr const char* BACKSPACE = "\x7f";
inline constexpr const char* ESC = "\x1b";
inline constexpr const char* CTRL_C = "\x03";
inline constexpr const char* CTRL_ENTER = "\x1b[27;5;13~";
// The markers a terminal in bracketed-paste mode puts around a paste.
inline constexpr const char* PASTE_START = "\x1b[200~";
inline constexpr const char* PASTE_END = "\x1b[201~";

inline std::string repeat(std::string_view s, int n)
{
    std::string r;
    while (n-- > 0)
        r += s;
    return r;
}

// A record's text with its line ends taken out, as one line: an answer may
// be cut by them.
inline std::string unwrapped(std::string record)
{
    for (size_t at = 0; (at = record.find("\r\n", at)) != std::string::npos;)
        record.erase(at, 2);
    return record;
}

// The shortest record: the No box alone marked, every other answer empty.
inline constexpr const char* ONLY_NO =
    "**@@KOR DATA@@**0,1,\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\r\n"
    "\"\",\"\",\"\",\"\",\"\",\"\",B,A,,\"\",\"\",M,\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",0,0,\"\",\"\"\r\n"
    "**@@KOR DATA@@**\r\n"
    "\r\n";
// From the first field of page 1: marks the box of field 13 (YES) or 14 (No).
inline std::string markbox(int field) { return repeat(TAB, field) + "x"; }

// From page 1: pages 2 and 3 left as they are, then "Y" on the confirmation.
inline void finish(vt::Term& t)
{
    t.send(PGDN);
    ASSERT_TRUE(showing(t, PAGE2));
    t.send(PGDN);
    ASSERT_TRUE(showing(t, PAGE3));
    t.send(PGDN);
    ASSERT_TRUE(showing(t, CONFIRM));
    t.send("y");
    t.send(PGDN);
}

// Terminal descriptions of the test's own, compiled by tic into a terminfo
// folder of its own, which TERMINFO names to the program.
struct OwnTerminal {
    std::string folder;
    OwnTerminal(const TempDir& dir, const std::string& source)
    {
        folder = (dir.path / "terminfo").string();
        const std::string src = (dir.path / "desc.src").string();
        std::ofstream(src) << source;
        vt::Term tic({.argv = {"tic", "-x", "-o", folder, src}});
        EXPECT_EQ(tic.wait_exit(), vt::Exit::exited(0)) << tic.log();
    }
};

// A run in a fresh folder on program()'s terminal, with page 1 showing when
// the test begins. The tests of a file that start so take it under a suite
// name of their own: using ProgramFromPageOne = e2e::FromPageOne;
class FromPageOne : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(showing(t, HEADING)); }

    TempDir dir;
    vt::Term t{program(dir)};
};

}  // namespace e2e
