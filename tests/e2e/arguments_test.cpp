// The command line: --help and --version answer on standard output without
// a terminal; --spool and --seal take no other argument; without them every
// other argument is ignored.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e.h"

namespace {

using namespace e2e;
using ArgumentsFromPageOne = FromPageOne;

bool isempty(const TempDir& dir) { return std::filesystem::is_empty(dir.path); }

TEST(Arguments, HelpAndVersionAnswerWithoutATerminal)
{
    const std::string version = std::string("talvex ") + TALVEX_VERSION + "\n";
    const struct {
        std::vector<std::string> args;
        bool help;  // else the version
    } cases[] = {
        {{"--help"}, true},
        {{"--version"}, false},
        {{"--help", "--version"}, true},  // only the first argument counts
        {{"--version", "--help"}, false},
        {{"--help", "unused"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        TempDir dir;
        vt::Options o = program(dir);
        o.argv.insert(o.argv.end(), c.args.begin(), c.args.end());
        // No terminal on any standard stream and no terminal type: neither is needed.
        o.in = vt::Io::null;
        o.out = vt::Io::pipe;
        o.env = {{"TERM", std::nullopt}};
        vt::Term t(o);
        EXPECT_EQ(t.wait_exit(), vt::Exit::exited(0));
        EXPECT_EQ(t.err(), "");
        if (c.help) {
            EXPECT_TRUE(t.out().starts_with("Usage: talvex [--help | --version]\n")) << t.out();
            EXPECT_NE(t.out().find("talvex.sub"), std::string::npos) << "where the record goes";
            EXPECT_NE(t.out().find("PgDn, Ctrl-Enter (Ctrl-J)"), std::string::npos) << "the keys";
            EXPECT_NE(t.out().find("128+N"), std::string::npos) << "the exit statuses";
            EXPECT_NE(t.out().find("--spool=DIR"), std::string::npos) << "the options";
            EXPECT_NE(t.out().find("--seal=KEYFILE"), std::string::npos) << "the options";
        } else {
            EXPECT_EQ(t.out(), version);
        }
        EXPECT_EQ(t.log(), "") << "nothing on the terminal";
        EXPECT_TRUE(isempty(dir)) << "no record file";
    }
}

// Output that cannot be written is an error of its own: nothing was told.
TEST(Arguments, HelpAndVersionFailWhenTheirOutputCannotBeWritten)
{
    const struct {
        const char* name;
        const char* script;  // $0 is the program
        const char* err;
    } cases[] = {
        {"--help into a full disk", "exec \"$0\" --help >/dev/full",
         "talvex: cannot write the usage: No space left on device\n"},
        {"--version with standard output closed", "exec \"$0\" --version >&-",
         "talvex: cannot write the version: Bad file descriptor\n"},
    };
    forcases(cases, [](const auto& c) {
        TempDir dir;
        vt::Options o = program(dir);
        o.argv = {"sh", "-c", c.script, TALVEX_BIN};
        vt::Term t(o);
        EXPECT_EQ(t.wait_exit(), vt::Exit::exited(1));
        EXPECT_EQ(t.err(), c.err);
        EXPECT_TRUE(isempty(dir));
    });
}

// With --spool or --seal, every other argument, a repeated or empty option
// and a key that cannot be loaded are refused in one line, before the
// terminal is touched.
TEST(Arguments, SpoolAndSealRefuseAnythingElse)
{
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string err;  // the line on standard error
    } cases[] = {
        {"an argument after --spool",
         {"--spool=s", "x"},
         "talvex: x: not taken with --spool or --seal; usage: talvex [--spool=DIR] [--seal=KEYFILE]"},
        {"--help after --seal",
         {"--seal=key", "--help"},
         "talvex: --help: not taken with --spool or --seal; usage: talvex [--spool=DIR] [--seal=KEYFILE]"},
        {"--spool apart from its value",
         {"--spool=s", "--seal", "key"},
         "talvex: --seal: not taken with --spool or --seal; usage: talvex [--spool=DIR] [--seal=KEYFILE]"},
        {"--spool twice",
         {"--spool=s", "--seal=key", "--spool=t"},
         "talvex: --spool=t: given twice; usage: talvex [--spool=DIR] [--seal=KEYFILE]"},
        {"--seal without a value",
         {"--seal="},
         "talvex: --seal=: needs a value; usage: talvex [--spool=DIR] [--seal=KEYFILE]"},
        {"a missing key file", {"--seal=missing"}, "talvex: missing: No such file or directory"},
        {"not a key file",
         {"--spool=s", "--seal=bad"},
         "talvex: bad: not a key file (64 lowercase hex digits and a line feed)"},
        {"a key nothing can be sealed to",
         {"--seal=zero"},
         "talvex: zero: not a key that a record can be sealed to"},
    };
    forcases(cases, [](const auto& c) {
        TempDir dir;
        std::filesystem::create_directories(dir.path / "s" / "tmp");
        std::filesystem::create_directories(dir.path / "s" / "new");
        std::ofstream(dir.path / "key") << std::string(64, 'a') << "\n";
        std::ofstream(dir.path / "bad") << "nonsense\n";
        std::ofstream(dir.path / "zero") << std::string(64, '0') << "\n";
        vt::Options o = program(dir);
        o.argv.insert(o.argv.end(), c.args.begin(), c.args.end());
        vt::Term t(o);
        EXPECT_EQ(t.wait_exit(), vt::Exit::exited(2));
        EXPECT_EQ(t.err(), c.err + "\n");
        EXPECT_EQ(t.log(), "") << "nothing on the terminal";
        EXPECT_TRUE(std::filesystem::is_empty(dir.path / "s" / "tmp"));
        EXPECT_FALSE(std::filesystem::exists(dir.file()));
    });
}

// Look-alikes of the two arguments, and the two anywhere but first, start
// the form as a run without arguments does, down to the last byte drawn.
TEST_F(ArgumentsFromPageOne, AnyOtherArgumentChangesNothing)
{
    // The run without arguments is the fixture's.
    const vt::Term& reference = t;
    ASSERT_TRUE(t.settle());

    const std::vector<std::string> cases[] = {
        {"-h"},     {"--HELP"},      {"--version=2"},    {"help"},    {"-"},
        {""},       {"x", "--help"}, {"x", "--version"}, {"--spool"}, {"x", "--spool=none"},
        {"--seal"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE("first argument \"" + args.front() + "\"");
        TempDir elsewhere;
        vt::Options o = program(elsewhere);
        o.argv.insert(o.argv.end(), args.begin(), args.end());
        vt::Term run(o);
        ASSERT_TRUE(showing(run, HEADING));
        ASSERT_TRUE(run.settle());
        EXPECT_EQ(run.log(), reference.log());
        EXPECT_EQ(run.err(), "");
        EXPECT_TRUE(std::filesystem::exists(elsewhere.file())) << "the record file is created as in any run";
    }
}

}  // namespace
