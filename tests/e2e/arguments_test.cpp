// The command line: --help and --version answer on standard output without
// a terminal; every other argument is ignored.
#include <filesystem>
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
        } else {
            EXPECT_EQ(t.out(), version);
        }
        EXPECT_EQ(t.log(), "") << "nothing on the terminal";
        EXPECT_TRUE(isempty(dir)) << "no record file";
    }
}

// Look-alikes of the two arguments, and the two anywhere but first, start
// the form as a run without arguments does, down to the last byte drawn.
TEST_F(ArgumentsFromPageOne, AnyOtherArgumentChangesNothing)
{
    // The run without arguments is the fixture's.
    const vt::Term& reference = t;
    ASSERT_TRUE(t.settle());

    const std::vector<std::string> cases[] = {
        {"-h"}, {"--HELP"}, {"--version=2"}, {"help"}, {"-"}, {""}, {"x", "--help"}, {"x", "--version"},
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
