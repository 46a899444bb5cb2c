// talvex-read as the bureau runs it: many files, some of them damaged,
// missing or forged, folders and lists of names, the options, the summary
// and the exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "model/answers.h"
#include "tests/readerrun.h"
#include "tests/recordtext.h"

namespace fs = std::filesystem;

namespace {

// The adjacent literals form one line of 31 names. withoutids() takes the id off the rows but
// leaves this line whole, so the expected rows have 30 fields under 31 names.
constexpr char HEADER[] =
    "id,file,last_name,first_name,job_title,company,address_details,address,city,state,zip,"
    "zip_ext,country,work_phone,home_phone,date,amount,verification_code,subscribe,"
    "title_letter,title_other,interest,registered,purchases,systems,host_mask,hosts,"
    "platform_mask,platforms,card_number,card_expiry\r\n";

TEST_F(ReaderInAnEmptyFolder, GoodFilesGiveRowsAndADamagedOneItsMessage)
{
    // The separator in the amount does not reach the output: the row below has 1500.
    record("a.sub", {{SLOT_LASTNAME, "Smith"}, {SLOT_AMOUNT, "1,500"}});
    record("b.sub", {{SLOT_LASTNAME, "Jones"}, {SLOT_HOSTBOX, "X"}});
    std::string damaged = contents(dir / "b.sub");
    // Offset 64 is the 65th and last character of the first line, so its CR LF now follows 64
    // characters. The message points at column 65, where the missing one should be.
    damaged.erase(64, 1);  // the first line one character short
    store(dir / "c.sub", damaged);
    // 0x81 is the u with two dots in the DOS code pages and comes out as the UTF-8 bytes C3 BC.
    // The escape ends before the r, which is no hex digit.
    record("d.sub", {{SLOT_FIRSTNAME, "J\x81rgen"}});

    const RUN r = run({"a.sub", "c.sub", "b.sub", "d.sub"});
    EXPECT_EQ(r.status, 1);
    // Rows follow the order of the arguments, and the damaged c.sub leaves no trace among them.
    EXPECT_EQ(withoutids(r.out),
              std::string(HEADER) +
                  "a.sub,Smith,,,,,,,,,,,,,,1500,,,,,,,,,0,,0,,************1111,12/94\r\n"
                  "b.sub,Jones,,,,,,,,,,,,,,15,,,,,,,,,1,Mainframe,0,,************1111,12/94\r\n"
                  "d.sub,,J\xC3\xBCrgen,,,,,,,,,,,,,15,,,,,,,,,0,,0,,************1111,12/94\r\n");
    EXPECT_EQ(
        r.err,
        "c.sub:1:65: the line has 64 characters; every record line but the last has 65\n"
        "talvex-read: 3 records, 1 damaged, 0 older form, 0 duplicates, 0 already stored, 0 warnings\n");
}

TEST_F(ReaderInAnEmptyFolder, TheIdIsTheHashOfTheFilesBytes)
{
    record("a.sub", {{SLOT_LASTNAME, "Smith"}});
    const RUN r = run({"--no-header", "a.sub"});
    // The id is 64 hex digits, so with its comma it fills the first 65 characters; without the
    // header the output begins with it.
    EXPECT_EQ(r.out.substr(0, 65), sha256hex(contents(dir / "a.sub")) + ",") << r.out;
}

TEST_F(ReaderInAnEmptyFolder, ExitStatusTellsDamagedFromTrouble)
{
    record("good.sub", {});
    store(dir / "bad.sub", "no record\r\n");
    fs::create_directory(dir / "folder");
    struct C {
        const char* name;
        std::vector<std::string> args;
        int want;
    };
    // The graver status wins: 1 for a damaged file gives way to 2 for a missing one, in whichever
    // order they come. A folder with nothing in it is no error.
    const C cases[] = {
        {"every file good", {"good.sub"}, 0},
        {"one damaged", {"good.sub", "bad.sub"}, 1},
        {"one missing", {"good.sub", "missing.sub"}, 2},
        {"damaged and missing", {"bad.sub", "missing.sub", "good.sub"}, 2},
        {"a usage error", {"--jobs=0", "good.sub"}, 2},
        {"an empty folder", {"folder"}, 0},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        const RUN r = run(c.args);
        EXPECT_EQ(r.status, c.want) << r.err;
        // A missing file does not stop the run, even when good.sub comes after it. The usage error
        // is left out because it ends the program before any file is read.
        if (c.want == 2 && c.args[0] != "--jobs=0") {
            EXPECT_NE(withoutids(r.out).find("good.sub,"), std::string::npos)
                << "the good file is still written";
        }
    }
}

TEST_F(ReaderInAnEmptyFolder, EveryFileGoodIsStatusZero)
{
    // The third platform box is bit 2, which gives the mask 4 and the one name Windows.
    record("a.sub", {{SLOT_CARD, "4111111111111111"}, {SLOT_PLATBOX + 2, "X"}});
    record("b.sub", {});
    for (const char* format : {"--format=json", "--format=jsonl"}) {
        RUN r = run({format, "--card=full", "-q", "a.sub", "b.sub"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // Two line ends for two records: under either format name each record is an object on its
        // own line, with no enclosing array.
        ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
        EXPECT_TRUE(r.out.starts_with("{\"id\":\"")) << r.out;
        EXPECT_NE(r.out.find("\"file\":\"a.sub\",\"last_name\""), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\"card_number\":\"4111111111111111\""), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\"platform_mask\":4,\"platforms\":[\"Windows\"],"), std::string::npos) << r.out;
    }
    const RUN r = run({"--check", "--quiet", "a.sub", "b.sub"});
    EXPECT_EQ(r.status, 0);
    // With --check no rows are written, and --quiet drops the summary, so nothing at all is left.
    EXPECT_EQ(r.out + r.err, "");
}

TEST_F(ReaderInAnEmptyFolder, StandardInputIsNamedDash)
{
    record("a.sub", {{SLOT_LASTNAME, "Smith"}});
    store(dir / "empty.sub", "");
    // With no file named, the reader takes its standard input.
    RUN r = run({"-q"}, "a.sub");
    EXPECT_EQ(r.status, 0);
    // The name "-" starts like a formula, so in the CSV it gets the same apostrophe as a value
    // would; the message further down shows it bare.
    EXPECT_EQ(withoutids(r.out),
              std::string(HEADER) + "'-,Smith,,,,,,,,,,,,,,15,,,,,,,,,0,,0,,************1111,12/94\r\n");

    r = run({"--check", "-q", "-"}, "empty.sub");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "-:1:1: the file is empty: a run ended before its answers were stored\n");
}

TEST_F(ReaderInAnEmptyFolder, TheOlderFormIsReadWithAWarning)
{
    record("old.sub", {{SLOT_AMOUNT, "1500"}});
    // Cut again with the separator back in: the record grows by one.
    std::string r = recordof(contents(dir / "old.sub"));
    // The text searched for has 9 characters and its replacement 10. cut() then folds the longer
    // record into lines again, so that the line lengths are right and only the extra comma is
    // unusual.
    const size_t at = r.find("B,A,1500,");
    ASSERT_NE(at, std::string::npos);
    store(dir / "old.sub", cut(r.replace(at, 9, "B,A,1,500,")));

    const RUN run1 = run({"old.sub"});
    EXPECT_EQ(run1.status, 0);
    EXPECT_EQ(withoutids(run1.out),
              std::string(HEADER) + "old.sub,,,,,,,,,,,,,,,1500,,,,,,,,,0,,0,,************1111,12/94\r\n");
    EXPECT_NE(run1.err.find("old.sub: warning: "), std::string::npos) << run1.err;
    // The warning about the older form is counted under that heading only; the count of warnings
    // stays 0.
    EXPECT_NE(run1.err.find(" 1 older form, 0 duplicates, 0 already stored, 0 warnings\n"), std::string::npos)
        << run1.err;
}

TEST_F(ReaderInAnEmptyFolder, UsageErrorsAreStatusTwo)
{
    // Some of these are wrong only in combination: --done without --into, --into with --check, and
    // standard input asked for both as the list of names and as a record.
    const std::vector<std::vector<std::string>> usages = {
        {"--format=xml"},
        {"--card=none"},
        {"--nonsense"},
        {"-x"},
        {"--jobs=many"},
        {"--format"},
        {"--done=d"},
        {"--formulas=maybe"},
        {"--files-from=-", "-"},
        {"--into=x.db", "--check"},
    };
    for (const auto& args : usages) {
        SCOPED_TRACE(args[0]);
        const RUN r = run(args);
        EXPECT_EQ(r.status, 2);
        // The usage text goes to the errors here, so that output sent on to a file stays empty;
        // asked for with --help, it goes to the output.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Usage: talvex-read"), std::string::npos) << r.err;
    }
    RUN r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("Usage: talvex-read")) << r.out;
    r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "talvex-read " TALVEX_VERSION "\n");
}

TEST_F(ReaderInAnEmptyFolder, HelpThatCannotBeWrittenIsNotSuccess)
{
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        // /dev/full opens like any file but refuses every write, so the failure shows only if the
        // program checks that its output really went out.
        EXPECT_EQ(runto({option}, "/dev/full"), 2);
    }
}

// ---- Files forged to attack the clerk's terminal or spreadsheet.

// Whether the text holds a control character other than the line ends that
// are allowed: CR LF in CSV, LF in JSON and messages.
bool holdscontrol(std::string_view s, bool crlf)
{
    for (size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        // A line feed passes in both modes. A carriage return passes only in CSV and only right
        // before a line feed; alone it would let text overwrite the line on a terminal.
        if (b == '\n' || (crlf && b == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
            continue;
        if (b < 32 || b == 127)
            return true;
        // The C1 controls U+0080 to U+009F are C2 followed by 80 to 9F in UTF-8. A bare byte such
        // as 9B is not caught here; validutf8() refuses it.
        if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(s[i + 1]) <= 0x9F)
            return true;  // C1
    }
    return false;
}

TEST_F(ReaderInAnEmptyFolder, NothingWrittenHoldsAControlCharacterOrBadUtf8)
{
    // Escape sequences that would set a terminal's title, clear its screen and change its colour.
    forged("esc.sub",
           {{SLOT_LASTNAME, "\x1b]0;PWNED\x07"}, {SLOT_FIRSTNAME, "\x1b[2J"}, {SLOT_CITY, "\x1b[31mred"}});
    record("name\x1b[2J.sub", {{SLOT_LASTNAME, "One"}});
    // FF and FE occur nowhere in UTF-8, so this name tests the repair of bad bytes. The next one
    // is valid UTF-8 but holds the C1 control U+009B, which some terminals take for ESC [.
    record("bytes\xff\xfe.sub", {{SLOT_LASTNAME, "Two"}});
    record("c1\xc2\x9b.sub", {{SLOT_LASTNAME, "Three"}});
    for (const char* format : {"--format=csv", "--format=json"}) {
        SCOPED_TRACE(format);
        const RUN r = run(
            {format, "esc.sub", "name\x1b[2J.sub", "bytes\xff\xfe.sub", "c1\xc2\x9b.sub", "gone\x1b.sub"});
        // The status is 2 because of the missing file, whose name holds an escape too: names that
        // reach only the messages must be made harmless as well.
        EXPECT_EQ(r.status, 2);
        // Four records are written, and CSV has its header besides.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'),
                  std::string(format) == "--format=csv" ? 5 : 4);
        EXPECT_FALSE(holdscontrol(r.out, std::string(format) == "--format=csv")) << r.out;
        EXPECT_FALSE(holdscontrol(r.err, false)) << r.err;
        EXPECT_TRUE(validutf8(r.out)) << r.out;
        EXPECT_TRUE(validutf8(r.err)) << r.err;
        EXPECT_NE(r.err.find("esc.sub: warning: column 5 (last_name)"), std::string::npos) << r.err;
        // The name is quoted as a shell would read it back, with the escape as octal 033.
        EXPECT_NE(r.err.find("'gone'$'\\033''.sub': No such file or directory\n"), std::string::npos)
            << r.err;
    }
    EXPECT_NE(run({"--check", "esc.sub"}).err.find("warning"), std::string::npos);
}

TEST_F(ReaderInAnEmptyFolder, FormulasReachTheSpreadsheetAsText)
{
    // Each value begins with a character that makes a spreadsheet calculate: =, @ or -.
    record(
        "f.sub",
        {{SLOT_FIRSTNAME, "=1+2"}, {SLOT_LASTNAME, "@SUM(A1:A9)"}, {SLOT_COMPANY, "-2+3+CMD|' /C CALC'!A0"}});
    // One apostrophe goes in front of each such value and nothing else changes; with
    // --formulas=keep below the values come out as they were stored.
    const std::string guarded = withoutids(run({"--no-header", "f.sub"}).out);
    EXPECT_EQ(guarded, "f.sub,'@SUM(A1:A9),'=1+2,,'-2+3+CMD|' /C "
                       "CALC'!A0,,,,,,,,,,,15,,,,,,,,,0,,0,,************1111,12/94\r\n");
    const std::string kept = withoutids(run({"--no-header", "--formulas=keep", "f.sub"}).out);
    EXPECT_EQ(kept, "f.sub,@SUM(A1:A9),=1+2,,-2+3+CMD|' /C "
                    "CALC'!A0,,,,,,,,,,,15,,,,,,,,,0,,0,,************1111,12/94\r\n");
}

TEST_F(ReaderInAnEmptyFolder, NoMessageQuotesAValue)
{
    record("mask.sub", {});
    std::string r = recordof(contents(dir / "mask.sub"));
    // Only the first 5 of the 6 characters found are replaced, so the quote stays. The second zero
    // becomes a card number, a value that the reader must reject there.
    const size_t at = r.find(",0,0,\"");
    ASSERT_NE(at, std::string::npos);
    store(dir / "mask.sub", cut(r.replace(at, 5, ",0,4111111111111111,")));
    const RUN run1 = run({"--card=full", "mask.sub"});
    EXPECT_EQ(run1.status, 1);
    // Even with --card=full, which allows the whole number in the rows, the message may name only
    // the file and the place. The check after it makes sure that there is a message.
    EXPECT_EQ(run1.err.find("4111"), std::string::npos) << run1.err;
    EXPECT_NE(run1.err.find("mask.sub:"), std::string::npos) << run1.err;
}

// ---- Reading with a bound.

TEST_F(ReaderInAnEmptyFolder, EndlessOrHugeFilesStopAtTheirFirstFault)
{
    // The device has no end, so this returns only if the reader stops at the first bad byte
    // without reading the whole input first.
    RUN r = run({"--check", "-q", "/dev/zero"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "/dev/zero:1:1: a NUL byte\n");

    // The marker, then a gigabyte of zeros that takes no room on the disk.
    {
        // The block closes the file, so the marker is on disk before the size is changed.
        std::ofstream f(dir / "huge.sub", std::ios::binary);
        f << MARKER;
    }
    fs::resize_file(dir / "huge.sub", 1ull << 30);
    r = run({"--check", "-q", "huge.sub"});
    EXPECT_EQ(r.status, 1);
    // The marker fills columns 1 to 16; the first zero is in column 17.
    EXPECT_EQ(r.err, "huge.sub:1:17: a NUL byte\n");

    // Text without end, from a pipe: the reader stops long before a
    // megabyte, whatever it is sent.
    const size_t sent = endless({"--check", "-q", "-"}, std::string(MARKER) + std::string(1 << 20, 'x'));
    EXPECT_LT(sent, 1u << 20);
}

// ---- Any number of files.

TEST_F(ReaderInAnEmptyFolder, FoldersAndListsGiveOneHeaderAndTheSummary)
{
    fs::create_directories(dir / "in/week1");
    fs::create_directories(dir / "in/spool/new");
    fs::create_directories(dir / "in/spool/cur");
    fs::create_directories(dir / "in/spool/tmp");
    record("in/week1/a.sub", {{SLOT_LASTNAME, "A"}});
    record("in/week1/b.sub", {{SLOT_LASTNAME, "B"}});
    record("in/spool/new/c.sub", {{SLOT_LASTNAME, "C"}});
    fs::copy_file(dir / "in/week1/a.sub", dir / "in/spool/cur/copy.sub");
    // The walk must pass over this file in tmp/, the hidden one and notes.txt: the summary below
    // counts none of them, not even as damaged.
    record("in/spool/tmp/half.sub", {{SLOT_LASTNAME, "T"}});
    record("in/.hidden.sub", {{SLOT_LASTNAME, "H"}});
    store(dir / "in/week1/bad.sub", "damaged\r\n");
    store(dir / "in/notes.txt", "not a record");

    // Five files are read: A, B and C are records, the second file with the bytes of A is the
    // duplicate, and bad.sub is damaged.
    const std::string summary =
        "talvex-read: 3 records, 1 damaged, 0 older form, 1 duplicates, 0 already stored, 0 warnings\n";
    const RUN walked = run({"in"});
    EXPECT_EQ(walked.status, 1);
    // cur/ before new/: the copy is read first, and week1/a.sub is its duplicate.
    EXPECT_EQ(lastnames(walked.out), "A C B") << walked.out;
    // The header and three rows: several folders still give only one header.
    EXPECT_EQ(std::count(walked.out.begin(), walked.out.end(), '\n'), 4);
    EXPECT_TRUE(walked.err.ends_with(summary)) << walked.err;

    std::string list;
    // The names stand in the order of the walk, so both runs must give the same bytes. Each ends
    // in a NUL, as -0 expects.
    for (const char* f : {"in/spool/cur/copy.sub", "in/spool/new/c.sub", "in/week1/a.sub", "in/week1/b.sub",
                          "in/week1/bad.sub"})
        list += std::string(f) + '\0';
    store(dir / "list", list);
    const RUN listed = run({"--files-from=-", "-0"}, "list");
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.out, walked.out);
    EXPECT_EQ(listed.err, walked.err);
}

TEST_F(ReaderInAnEmptyFolder, OneOrManyThreadsWriteTheSameBytes)
{
    fs::create_directory(dir / "in");
    for (int i = 0; i < 300; ++i) {
        // Every seventh the same answers: duplicates.
        const bool same = i % 7 == 0;
        // The 43 multiples of 7 below 300 share one content, so 42 of them are duplicates. Which
        // one is kept must depend on the order of the names and not on the thread that finishes
        // first.
        record("in/" + std::to_string(i) + ".sub",
               {{SLOT_LASTNAME, same ? "Same" : "L" + std::to_string(i)}});
    }
    store(dir / "in/bad.sub", "damaged\r\n");
    const RUN one = run({"--jobs=1", "in"});
    const RUN many = run({"--jobs=8", "in"});
    // The damaged file puts a message into the errors, so their order is compared too.
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(many.status, one.status);
    EXPECT_EQ(many.out, one.out);
    EXPECT_EQ(many.err, one.err);
}

TEST_F(ReaderInAnEmptyFolder, ProgressShowsOnATerminalAndMakesWayForTheSummary)
{
    fs::create_directory(dir / "in");
    for (int i = 0; i < 200; ++i)
        record("in/" + std::to_string(i) + ".sub", {{SLOT_ZIP, std::to_string(i)}});
    // A pair of pseudo-terminal ends: the test reads from this one what the program writes to the
    // other. O_NOCTTY keeps it from becoming the test's controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    // The other end can be opened only after it has been granted and unlocked.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);

    // The test holds the terminal open too, so that it stays readable
    // however the program starts and ends; the program's few lines fit in
    // the terminal's buffer until they are read.
    const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    // Only the errors go to the terminal, which is where progress and summary are written.
    const pid_t pid = start({"--check", "in"}, "/dev/null", "/dev/null", terminal);
    waitpid(pid, nullptr, 0);
    // With the program ended, this was the last open end. Once the buffered text is read, read()
    // then fails and the loop below stops; with the end still open it would wait for ever.
    close(slave);
    std::string seen;
    char buf[4096];
    for (;;) {  // until the terminal is closed
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        seen.append(buf, static_cast<size_t>(n));
    }
    close(master);
    // The terminal turns the line feed into CR LF on its way out.
    const std::string summary =
        "talvex-read: 200 records, 0 damaged, 0 older form, 0 duplicates, 0 already stored, 0 warnings\r\n";
    EXPECT_NE(seen.find("\rtalvex-read: "), std::string::npos) << seen;
    EXPECT_NE(seen.find(" files/s"), std::string::npos) << seen;
    ASSERT_TRUE(seen.ends_with(summary)) << seen;
    // The last line drawn before the summary is blanked out.
    const std::string before = seen.substr(0, seen.size() - summary.size());
    EXPECT_TRUE(before.ends_with("\r")) << seen;
    // Searching from the last character but one passes over the final CR and finds the one before
    // it. What lies between the two must be blanks, as in a CR, the progress text, a CR, spaces
    // and a CR.
    EXPECT_EQ(before.substr(before.rfind('\r', before.size() - 2) + 1).find_first_not_of(" \r"),
              std::string::npos)
        << seen;

    const RUN quiet = run({"--check", "-q", "in"});
    EXPECT_EQ(quiet.err, "");
}

}  // namespace
