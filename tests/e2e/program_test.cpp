// Whole runs of the program in a terminal, in a fresh folder each: the pages,
// the subscription rule, the confirmation and the record file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <regex>

#include "tests/e2e/e2e.h"

namespace {

using namespace e2e;
using ProgramFromPageOne = FromPageOne;

// The YES box fills column 31, which makes two whole lines of 65.
const char* const ONLY_YES =
    "**@@KOR DATA@@**0,1,\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\r\n"
    "\"\",\"\",\"\",\"\",\"\",\"\",B,A,,\"\",\"\",M,\"\",\"X\",\"\",\"\",\"\",\"\",\"\",\"\",0,0,\"\","
    "\"\"\r\n"
    "**@@KOR DATA@@**\r\n"
    "\r\n";

// A record is cut into lines of 65 characters, each ended by CR LF, then a 16-character marker
// line and an empty line. For the YES box that is 67 + 67 + 18 + 2 = 154 bytes; the No box gives
// one character less, 153.
TEST(Program, OneBoxAloneWritesTheShortestRecords)
{
    const struct {
        const char* name;
        int field;
        const char* record;
        size_t size;
    } cases[] = {
        {"only the No box", 14, ONLY_NO, 153},
        {"only the YES box", 13, ONLY_YES, 154},
    };
    forcases(cases, [](const auto& c) {
        TempDir dir;
        vt::Term t(program(dir));
        ASSERT_TRUE(showing(t, HEADING));
        t.send(markbox(c.field));
        finish(t);
        EXPECT_EQ(t.wait_exit(), vt::Exit::exited(0));
        EXPECT_EQ(dir.read(), c.record);
        EXPECT_EQ(dir.read().size(), c.size);
        // The mask drops the file type bits, so only the permissions are compared.
        struct stat st {};
        ASSERT_EQ(::stat(dir.file().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "the record holds a card number: owner only";
        // The three checks after the exit cover what a run must give back: the normal screen, a
        // visible cursor and the line settings it found.
        EXPECT_FALSE(t.altscreen());
        EXPECT_TRUE(t.cursor().visible);
        EXPECT_EQ(vt::termios_diff(t.initial_termios(), t.slave_termios()), "");
    });
}

TEST_F(ProgramFromPageOne, EveryAnswerReachesTheRecord)
{
    // The position in the array is the position of the field, so an empty string is a field passed
    // over with Tab alone. Entry 13 is the YES box; entry 14, the No box, has to stay empty or the
    // page could not be left.
    const char* page1[] = {"jane",        "doe", "editor", "acme", "dept 5", "1 main st",
                           "springfield", "il",  "62701",  "1234", "",       "555-0100",
                           "555-0199",    "x",   "",       "n",    "writer"};
    for (const char* answer : page1)
        t.send(std::string(answer) + TAB);
    ASSERT_TRUE(t.wait_text_at(23, 45, "WRITER")) << t.dump();
    t.send(PGDN);
    ASSERT_TRUE(showing(t, PAGE2));
    // Letters, then the boxes Mainframe, Other network, OS/2, DOS and AS/400.
    const char* page2[] = {"a", "d", "y", "c", "x", "", "", "", "x", "", "x", "x", "", "", "", "", "", "x"};
    for (const char* answer : page2)
        t.send(std::string(answer) + TAB);
    ASSERT_TRUE(t.wait_text_at(21, 57, "X")) << t.dump();
    t.send(PGDN);
    ASSERT_TRUE(showing(t, PAGE3));
    const char* page3[] = {"smith", "12/22/26", "1500", "4111 1111 1111 1111", "12/28"};
    for (const char* answer : page3)
        t.send(std::string(answer) + TAB);
    ASSERT_TRUE(t.wait_text_at(20, 52, "12/28___")) << t.dump();
    EXPECT_EQ(t.text_at(18, 52, 7), "__1,500") << "the amount stands right-justified, grouped";
    EXPECT_EQ(t.cell(18, 52).fg.index, 11);
    t.send(CTRL_ENTER);
    ASSERT_TRUE(showing(t, CONFIRM));
    t.send("y");
    t.send(PGUP);  // any key that ends the form completes the run
    EXPECT_EQ(t.wait_exit(), vt::Exit::exited(0));
    // The record has its own order, not that of the screen: DOE comes before JANE although jane is
    // typed first. The numbers 17 = 1 + 16 and 131 = 1 + 2 + 128 fit the boxes marked on page 2:
    // entries 4 and 8 give the first, entries 10, 11 and 17 the second. The amount is stored as
    // 1500, without the comma shown on the screen.
    std::string record =
        "**@@KOR DATA@@**0,1,\"\",\"\",\"DOE\",\"JANE\",\"EDITOR\",\"ACME\",\"DEPT 5\",\"1 MAIN ST\","
        "\"SPRINGFIELD\",\"IL\",\"62701\",\"1234\",\"\",\"555-0100\",\"555-0199\",\"\",\"12/22/26\","
        "\"\",\"\",\"\",\"\",B,A,1500,\"\",\"SMITH\",M,\"\",\"X\",\"N\",\"WRITER\",\"A\",\"D\",\"Y\",\"C\","
        "17,131,\"4111 1111 1111 1111\",\"12/28\"";
    std::string expected;
    // The cut goes by length alone and may fall inside a quoted answer. substr stops at the end of
    // the string, so the last line may be shorter than 65.
    for (size_t i = 0; i < record.size(); i += 65)
        expected += record.substr(i, 65) + "\r\n";
    expected += "**@@KOR DATA@@**\r\n\r\n";
    EXPECT_EQ(dir.read(), expected);
}

TEST_F(ProgramFromPageOne, StaysOnThePageOneUntilExactlyOneBoxIsMarked)
{
    // Column 17 is the start of the field, 14, plus the three letters of ANN: the cursor comes
    // back to the first field, behind its value.
    t.send("ann");
    t.send(PGDN);  // neither box
    ASSERT_TRUE(cursorat(t, 2, 17)) << t.dump();
    EXPECT_EQ(t.text_at(2, 14, 4), "ANN_") << "page 1 again, the answers kept";
    // The 13 Shift-Tabs lead from the YES box back to the first field, so that the second markbox
    // counts from there.
    t.send(markbox(13) + repeat(SHIFT_TAB, 13) + markbox(14) + CTRL_ENTER);  // both boxes
    ASSERT_TRUE(t.settle());
    ASSERT_TRUE(cursorat(t, 2, 17)) << t.dump();
    EXPECT_EQ(t.text_at(13, 14, 1), "X");
    EXPECT_EQ(t.text_at(14, 14, 1), "X");
    t.send(PGUP);  // PgUp on page 1 shows page 1 again
    // The heading was on the screen before the key as well, so waiting for it would prove nothing;
    // the screen has to settle first.
    ASSERT_TRUE(t.settle());
    EXPECT_TRUE(t.screen_contains(HEADING));
    // With the YES box empty only the No box is left marked, and the same PgDn that was refused
    // before now leads on.
    t.send(repeat(TAB, 13) + BACKSPACE + PGDN);  // clear the YES box
    ASSERT_TRUE(showing(t, PAGE2));
    EXPECT_TRUE(t.running());
}

TEST_F(ProgramFromPageOne, ConfirmationAnsweredNoReturnsToTheLastPage)
{
    t.send(markbox(14) + PGDN + PGDN);
    ASSERT_TRUE(showing(t, PAGE3));
    t.send("mum");
    t.send(PGDN);
    ASSERT_TRUE(showing(t, CONFIRM));
    EXPECT_EQ(t.text_at(2, 0, 47), "Hit PgDn after answering to complete processing");
    // The Q still standing in the answer shows that PgDn did not end the confirmation.
    t.send("q" + std::string(PGDN));  // not in Y,N: the answer cannot be left
    ASSERT_TRUE(t.wait_text_at(0, 42, "Q")) << t.dump();
    t.send(BACKSPACE + std::string("n") + PGDN);
    ASSERT_TRUE(showing(t, PAGE3));
    EXPECT_EQ(t.text_at(2, 27, 4), "MUM_");
    t.send(PGDN);
    ASSERT_TRUE(showing(t, CONFIRM));
    EXPECT_EQ(t.text_at(0, 42, 1), "_") << "every confirmation starts empty";
    t.send("y" + std::string(PGDN));
    EXPECT_EQ(t.wait_exit(), vt::Exit::exited(0));
    EXPECT_NE(dir.read().find("\"MUM\""), std::string::npos);
}

// An undoubled quote would end the answer early: typed as o","x it would read as two fields, where
// "O"",""X" stays one. The amount is written without quotes, so a comma kept in 1,500 would split
// it in the same way.
TEST_F(ProgramFromPageOne, AQuoteInAnAnswerIsDoubledAndTheAmountLosesItsSeparator)
{
    t.send("a\"b" + std::string(TAB) + "o\",\"x" + markbox(13) + PGDN + PGDN);
    ASSERT_TRUE(showing(t, PAGE3));
    t.send(std::string(TAB) + TAB + "1500");
    ASSERT_TRUE(t.wait_text_at(18, 52, "__1,500")) << t.dump();
    t.send(PGDN);
    ASSERT_TRUE(showing(t, CONFIRM));
    t.send("y" + std::string(PGDN));
    EXPECT_EQ(t.wait_exit(), vt::Exit::exited(0));
    // The lines are joined again first, since a line end after 65 characters could fall inside the
    // text searched for.
    const std::string joined = unwrapped(dir.read());
    EXPECT_NE(joined.find("\"O\"\",\"\"X\",\"A\"\"B\""), std::string::npos) << joined;
    EXPECT_NE(joined.find(",B,A,1500,\"\","), std::string::npos) << joined;
}

// The first line on stderr when a run is refused its file; the tests append the line with the
// reason.
constexpr const char* CANTCREATE = "Could not create file, make sure TALVEX.SUB does not already exist\n";

TEST(Program, AFileInTheWayIsLeftUntouchedAndItsReasonGiven)
{
    const struct {
        const char* name;
        const char* content;  // nullptr: no file, the folder cannot be written
        bool locked;
        const char* why;
        // clang-format off
    } cases[] = {
        {"empty", "", false,
         "talvex: talvex.sub is empty: a run ended before its answers were stored; remove it to start again\n"},
        {"empty and locked", "", true, "talvex: talvex.sub is in use by another run of talvex\n"},
        {"not empty", "an earlier record", false,
         "talvex: talvex.sub holds a stored record; send or move it before starting again\n"},
        {"unwritable folder", nullptr, false, "talvex: cannot create talvex.sub: Permission denied\n"},
    };
    // clang-format on
    forcases(cases, [](const auto& c) {
        TempDir dir;
        vt::Options o = program(dir);
        int held = -1;
        if (c.content != nullptr) {
            // The stream is a temporary, closed at the end of the statement, so the content is on
            // file before the program starts. Empty content still creates the file.
            std::ofstream(dir.file()) << c.content;
        } else {
            // Reading and entering stay allowed, creating does not. The bits for others count when
            // the program runs as a user who does not own the folder.
            std::filesystem::permissions(
                dir.path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                              std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
            // The superuser may write anywhere: the program runs as nobody.
            if (::geteuid() == 0)
                o.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", TALVEX_BIN};
        }
        if (c.locked) {
            // The lock lasts as long as this descriptor is open, so it is closed only after the
            // program has ended. A read-only descriptor is enough for an exclusive flock.
            held = ::open(dir.file().c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
        }
        vt::Term t(o);
        EXPECT_EQ(t.wait_exit(), vt::Exit::exited(1));
        EXPECT_EQ(t.err(), std::string(CANTCREATE) + c.why);
        if (c.content != nullptr)
            EXPECT_EQ(dir.read(), c.content);
        else
            EXPECT_FALSE(std::filesystem::exists(dir.file()));
        if (held >= 0)
            ::close(held);
    });
}

TEST(Program, ALinkInTheWayIsNeverFollowed)
{
    TempDir linked;
    // The link points to a file that does not exist. Opening through it with plain creation would
    // make that file, which is what the check for "elsewhere" would notice.
    std::filesystem::create_symlink(linked.path / "elsewhere", linked.file());
    vt::Term u(program(linked));
    EXPECT_EQ(u.wait_exit(), vt::Exit::exited(1));
    EXPECT_FALSE(std::filesystem::exists(linked.path / "elsewhere")) << "a link is never followed";
    EXPECT_EQ(u.err(), std::string(CANTCREATE) + "talvex: cannot create talvex.sub: File exists\n");
}

TEST(Program, AFailedWriteIsShownAndRetriedUntilTheRecordIsStored)
{
    TempDir dir;
    vt::Options o = program(dir);
    // The record needs 153 bytes, so the limit of 20 stops it on the way. Writing past the limit
    // also raises SIGXFSZ, which ends a process by default; hence the check that the program still
    // runs.
    o.file_size_limit = 20;
    vt::Term t(o);
    ASSERT_TRUE(showing(t, HEADING));
    t.send(markbox(14));
    finish(t);
    ASSERT_TRUE(t.wait_contains("talvex.sub")) << t.dump();
    EXPECT_TRUE(t.screen_contains("File too large")) << t.dump();
    EXPECT_TRUE(t.running());
    t.send(" ");  // still too small: the same message again
    ASSERT_TRUE(t.settle());
    EXPECT_TRUE(t.screen_contains("File too large")) << t.dump();
    ASSERT_TRUE(t.set_file_size_limit(RLIM_INFINITY));
    t.send(" ");
    EXPECT_EQ(t.wait_exit(), vt::Exit::exited(0));
    // The whole file is compared, so a piece left by the failed attempts in front of the record
    // would show.
    EXPECT_EQ(dir.read(), ONLY_NO);
}

TEST(Program, EndedOnTheRetryScreenItLeavesNoPartialRecord)
{
    TempDir dir;
    vt::Options o = program(dir);
    // Of the 153 bytes 100 fit, which leaves a partial record on the disk for the signal to find.
    o.file_size_limit = 100;
    vt::Term t(o);
    ASSERT_TRUE(showing(t, HEADING));
    t.send(markbox(14));
    finish(t);
    ASSERT_TRUE(t.wait_contains("File too large")) << t.dump();
    ASSERT_EQ(dir.read().size(), 100u) << "the record was written in part";
    t.signal(SIGTERM);
    EXPECT_EQ(t.wait_exit(), vt::Exit::exited(128 + SIGTERM));
    EXPECT_FALSE(std::filesystem::exists(dir.file()));

    // A file left behind would make this second run stop with exit code 1 instead of showing the
    // form.
    vt::Term again(program(dir));
    EXPECT_TRUE(showing(again, HEADING));
}

// The run holds the answers (a card number) in its memory: it writes no core
// file and is not dumpable, which makes the kernel give its /proc entries
// to root. The run is of another user than root, so that shows.
TEST(Program, KeepsItsMemoryOutOfCoreFiles)
{
    TempDir dir;
    // The program may run as a user who does not own the folder and still has to create its file
    // there.
    std::filesystem::permissions(dir.path, std::filesystem::perms::all);
    vt::Options o = program(dir);
    if (::geteuid() == 0)
        o.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", TALVEX_BIN};
    vt::Term t(o);
    // The form must be up before /proc is read, so that the program has had its start to set its
    // limits. setpriv replaces itself with the program, so the pid stays the same.
    ASSERT_TRUE(showing(t, HEADING));
    const std::string proc = "/proc/" + std::to_string(t.pid());
    std::ifstream limits(proc + "/limits");
    std::string line;
    // Without such a line the loop runs to the end of the file, and the match below fails.
    while (std::getline(limits, line) && !line.starts_with("Max core file size")) {}
    // The two zeros are the soft and the hard limit; with the hard one at 0 an ordinary user's
    // process cannot raise the limit again.
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(^Max core file size +0 +0 )"))) << line;
    struct stat st {};
    ASSERT_EQ(::stat((proc + "/status").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "a dumpable run's /proc entries are its own user's";
    t.signal(SIGTERM);
    EXPECT_EQ(t.wait_exit(), vt::Exit::exited(128 + SIGTERM));
}

}  // namespace
