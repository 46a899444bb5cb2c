// The record file: creating it, the record built from the answers, and
// storing it, also when the disk refuses it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/answers.h"
#include "app/app.h"
#include "app/record.h"
#include "platform/script.h"
#include "tests/casetable.h"

namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& line : lines)
        s += line + "\r\n";
    return s;
}

std::string built(const ANSWERS& answers)
{
    char out[OUTPUT_MAX];
    const size_t len = buildrecord(answers, out);
    EXPECT_EQ(std::strlen(out), len);
    return std::string(out, len);
}

std::string trimmed(std::string s)
{
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string contents(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The answer store holds answers of its own, so that a record built from it
// instead of from the answers given would show.
class Record : public testing::Test {
protected:
    void SetUp() override { fresh(); }
    // A blank screen and no keys; every slot of the global store holds "X",
    // which a record built from the answers it is given must not show.
    static void fresh()
    {
        script_reset();
        fillpics();
        for (auto& slot : istr)
            std::strcpy(slot, "X");
    }
};

// --------------------------------------------------------------- the record

struct RECORDCASE {
    const char* name;
    std::vector<std::pair<int, const char*>> answers;  // slot, value; all others empty
    std::vector<std::string> lines;                    // the file, line by line without CR LF
    size_t bytes = 0;                                  // the file's size, where it is known
};

// The shortest record: only the No box, every other answer empty.
const std::vector<std::string> NOBOX_LINES = {
    R"(**@@KOR DATA@@**0,1,"","","","","","","","","","","","","","","",)",
    R"("","","","","","",B,A,,"","",M,"","","","","","","","",0,0,"","")",
    R"(**@@KOR DATA@@**)",
    "",
};

// clang-format off
const RECORDCASE records[] = {
    {.name = "only the No box: four lines, 153 bytes",
     .answers = {{SLOT_NO, "X"}},
     .lines = NOBOX_LINES,
     .bytes = 153},
    {.name = "only the YES box: two full lines, 154 bytes",
     .answers = {{SLOT_YES, "X"}},
     .lines = {
         R"(**@@KOR DATA@@**0,1,"","","","","","","","","","","","","","","",)",
         R"("","","","","","",B,A,,"","",M,"","X","","","","","","",0,0,"","")",
         R"(**@@KOR DATA@@**)",
         "",
     },
     .bytes = 154},
    {.name = "masks 17 and 131",
     .answers = {{SLOT_NO, "X"}, {SLOT_HOSTBOX, "X"}, {SLOT_HOSTBOX + 4, "X"}, {SLOT_PLATBOX, "X"},
                 {SLOT_PLATBOX + 1, "X"}, {SLOT_PLATBOX + 7, "X"}},
     .lines = {
         R"(**@@KOR DATA@@**0,1,"","","","","","","","","","","","","","","",)",
         R"("","","","","","",B,A,,"","",M,"","","","","","","","",17,131,"",)",
         R"("")",
         R"(**@@KOR DATA@@**)",
         "",
     }},
    {.name = "masks 63 and 255",
     .answers = {{SLOT_NO, "X"}, {SLOT_HOSTBOX, "X"}, {SLOT_HOSTBOX + 1, "X"}, {SLOT_HOSTBOX + 2, "X"},
                 {SLOT_HOSTBOX + 3, "X"}, {SLOT_HOSTBOX + 4, "X"}, {SLOT_HOSTBOX + 5, "X"},
                 {SLOT_PLATBOX, "X"}, {SLOT_PLATBOX + 1, "X"}, {SLOT_PLATBOX + 2, "X"},
                 {SLOT_PLATBOX + 3, "X"}, {SLOT_PLATBOX + 4, "X"}, {SLOT_PLATBOX + 5, "X"},
                 {SLOT_PLATBOX + 6, "X"}, {SLOT_PLATBOX + 7, "X"}},
     .lines = {
         R"(**@@KOR DATA@@**0,1,"","","","","","","","","","","","","","","",)",
         R"("","","","","","",B,A,,"","",M,"","","","","","","","",63,255,"",)",
         R"("")",
         R"(**@@KOR DATA@@**)",
         "",
     }},
    {.name = "three full lines, 195 characters",
     .answers = {{SLOT_YES, "X"}, {SLOT_LASTNAME, "LLLLLLLLLLLLLLLL"}, {SLOT_FIRSTNAME, "FFFFFFFFFFFF"},
                 {SLOT_TITLE, "TTTTTTTTTTTTTTTTTTTTTTTTT"}, {SLOT_COMPANY, "CCCCCCCCCCCC"}},
     .lines = {
         R"(**@@KOR DATA@@**0,1,"","","LLLLLLLLLLLLLLLL","FFFFFFFFFFFF","TTTT)",
         R"(TTTTTTTTTTTTTTTTTTTTT","CCCCCCCCCCCC","","","","","","","","","",)",
         R"("","","","","","",B,A,,"","",M,"","X","","","","","","",0,0,"","")",
         R"(**@@KOR DATA@@**)",
         "",
     },
     .bytes = 221},
    {.name = "one character past two lines",
     .answers = {{SLOT_NO, "X"}, {SLOT_COUNTRY, "US"}},
     .lines = {
         R"(**@@KOR DATA@@**0,1,"","","","","","","","","","","","","US","",")",
         R"(","","","","","","",B,A,,"","",M,"","","","","","","","",0,0,"",")",
         R"(")",
         R"(**@@KOR DATA@@**)",
         "",
     }},
    {.name = "quotes doubled, commas kept",
     .answers = {{SLOT_YES, "X"}, {SLOT_LASTNAME, R"(O"NEIL)"}, {SLOT_FIRSTNAME, R"(")"},
                 {SLOT_COMPANY, R"(A, B & "C")"}},
     .lines = {
         R"(**@@KOR DATA@@**0,1,"","","O""NEIL","""","","A, B & ""C""","","",)",
         R"("","","","","","","","","","","","","",B,A,,"","",M,"","X","","",)",
         R"("","","","",0,0,"","")",
         R"(**@@KOR DATA@@**)",
         "",
     }},
    {.name = "amount 1,500 as 1500",
     .answers = {{SLOT_YES, "X"}, {SLOT_AMOUNT, "1,500"}},
     .lines = {
         R"(**@@KOR DATA@@**0,1,"","","","","","","","","","","","","","","",)",
         R"("","","","","","",B,A,1500,"","",M,"","X","","","","","","",0,0,")",
         R"(","")",
         R"(**@@KOR DATA@@**)",
         "",
     }},
    {.name = "amount keeps minus and decimal mark",
     .answers = {{SLOT_YES, "X"}, {SLOT_AMOUNT, "-1,234.5"}},
     .lines = {
         R"(**@@KOR DATA@@**0,1,"","","","","","","","","","","","","","","",)",
         R"("","","","","","",B,A,-1234.5,"","",M,"","X","","","","","","",0,)",
         R"(0,"","")",
         R"(**@@KOR DATA@@**)",
         "",
     }},
};
// clang-format on

TEST_F(Record, IsBuiltFromTheAnswers)
{
    forcases(records, [](const RECORDCASE& c) {
        ANSWERS answers{};
        for (const auto& [slot, value] : c.answers)
            std::strcpy(answers[slot], value);
        const std::string file = built(answers);
        EXPECT_EQ(file, joined(c.lines));
        if (c.bytes != 0) {
            EXPECT_EQ(file.size(), c.bytes);
        }
    });
}

// Reads the record back as comma-separated columns, a quoted column with
// its doubled quotes undone.
std::vector<std::string> columns(const std::string& file)
{
    std::string record;
    for (size_t at = 0; at < file.size();) {
        const size_t end = file.find("\r\n", at);
        record += file.substr(at, end - at);
        at = end + 2;
    }
    const std::string marker = "**@@KOR DATA@@**";
    record = record.substr(marker.size(), record.size() - 2 * marker.size());

    std::vector<std::string> cols(1);
    bool quoted = false;
    for (size_t i = 0; i < record.size(); ++i) {
        const char ch = record[i];
        if (quoted && ch == '"' && i + 1 < record.size() && record[i + 1] == '"')
            cols.back() += record[++i];
        else if (ch == '"')
            quoted = !quoted;
        else if (ch == ',' && !quoted)
            cols.emplace_back();
        else
            cols.back() += ch;
    }
    return cols;
}

TEST_F(Record, QuotesInAnswersCannotShiftTheColumns)
{
    ANSWERS answers{};
    std::strcpy(answers[SLOT_LASTNAME], R"(",","X)");  // an attempt to close its column
    std::strcpy(answers[SLOT_FIRSTNAME], R"(""")");
    std::strcpy(answers[SLOT_AMOUNT], "12,345.6");
    std::strcpy(answers[SLOT_CARD], "4111,\"1111\"");
    const std::vector<std::string> cols = columns(built(answers));
    ASSERT_EQ(cols.size(), 41u);
    EXPECT_EQ(cols[4], R"(",","X)");
    EXPECT_EQ(cols[5], R"(""")");
    EXPECT_EQ(cols[25], "12345.6");
    EXPECT_EQ(cols[28], "M");
    EXPECT_EQ(cols[39], "4111,\"1111\"");
    EXPECT_EQ(cols[40], "");
}

// Every slot holds its full 81 characters, all of them quotes (the boxes an
// "X" first, so that both masks are full): the longest record there can be.
TEST_F(Record, LongestPossibleRecordFitsItsBuffers)
{
    ANSWERS answers;
    for (auto& slot : answers) {
        std::memset(slot, '"', ANSWER_MAX);
        slot[ANSWER_MAX] = '\0';
    }
    for (int i = 0; i < HOSTBOXES; ++i)
        answers[SLOT_HOSTBOX + i][0] = 'X';
    for (int i = 0; i < PLATBOXES; ++i)
        answers[SLOT_PLATBOX + i][0] = 'X';

    constexpr size_t GUARD = 64;
    std::vector<char> out(OUTPUT_MAX + GUARD, '#');
    const size_t len = buildrecord(answers, out.data());
    // 127 fixed characters, 24 quoted answers of 162, the amount of 81 and
    // the masks 63 and 255: 4101, in 64 lines.
    EXPECT_EQ(len, 4101u + 64 * 2 + 16 + 2 + 2);
    EXPECT_LT(len, OUTPUT_MAX);
    EXPECT_EQ(out[len], '\0');
    EXPECT_EQ(std::string(out.begin() + OUTPUT_MAX, out.end()), std::string(GUARD, '#'));

    const std::string file(out.data(), len);
    std::string record;
    size_t at = 0;
    for (int line = 0; line < 63; ++line, at += 67) {
        EXPECT_EQ(file.substr(at + 65, 2), "\r\n") << "line " << line;
        record += file.substr(at, 65);
    }
    EXPECT_EQ(file.substr(at), R"("""""")"
                               "\r\n**@@KOR DATA@@**\r\n\r\n");
    EXPECT_NE(record.find(R"(,M,"",")"), std::string::npos);
    EXPECT_NE(record.find(",63,255,"), std::string::npos);
}

// ------------------------------------------------------------ the file

// Runs each test in an empty directory of its own, as the program runs in
// the reader's current directory.
class RecordFileInAnEmptyFolder : public Record {
protected:
    void SetUp() override
    {
        fresh();
        old = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "talvex-record-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        fs::current_path(dir);
    }
    void TearDown() override
    {
        fs::current_path(old);
        fs::remove_all(dir);
    }
    fs::path old;
    fs::path dir;
};

const std::string CANTCREATE = "Could not create file, make sure TALVEX.SUB does not already exist";

TEST_F(RecordFileInAnEmptyFolder, IsCreatedNewForItsOwnerOnly)
{
    HFILE file = -1;
    ASSERT_EQ(createrecord(&file), 0);
    struct stat st {};
    ASSERT_EQ(::fstat(file, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_TRUE(fs::exists(RECORD_FILE));
    EXPECT_EQ(script_later(), "");
    ::close(file);
}

// A descriptor of the record file with its lock held, as another run holds it.
int holder = -1;

TEST_F(RecordFileInAnEmptyFolder, AnExistingFileOrLinkIsLeftAloneAndReported)
{
    struct EXISTING {
        const char* name;
        void (*make)();
        const char* why;  // the second line for standard error
    };
    // clang-format off
    const EXISTING cases[] = {
        {"an empty file", [] { std::ofstream(RECORD_FILE).flush(); },
         "talvex: talvex.sub is empty: a run ended before its answers were stored; remove it to start again\n"},
        {"an empty file another run holds", [] {
             std::ofstream(RECORD_FILE).flush();
             holder = ::open(RECORD_FILE, O_RDONLY | O_CLOEXEC);
             ::flock(holder, LOCK_EX);
         }, "talvex: talvex.sub is in use by another run of talvex\n"},
        {"a file with a record", [] { std::ofstream(RECORD_FILE) << "earlier"; },
         "talvex: talvex.sub holds a stored record; send or move it before starting again\n"},
        {"a link to another file", [] {
             std::ofstream("other") << "other";
             fs::create_symlink("other", RECORD_FILE);
         }, "talvex: cannot create talvex.sub: File exists\n"},
        {"a dangling link", [] { fs::create_symlink("missing", RECORD_FILE); },
         "talvex: cannot create talvex.sub: File exists\n"},
    };
    // clang-format on
    forcases(cases, [](const EXISTING& c) {
        fresh();
        fs::remove(RECORD_FILE);
        fs::remove("other");
        c.make();
        const std::string before =
            fs::is_symlink(RECORD_FILE) && !fs::exists(RECORD_FILE) ? "" : contents(RECORD_FILE);

        HFILE file = -1;
        EXPECT_NE(createrecord(&file), 0);
        EXPECT_EQ(trimmed(screen_row(0)), CANTCREATE);
        uint16_t row = 0, col = 0;
        VioGetCurPos(&row, &col, 0);
        EXPECT_EQ(row, 1);  // after the CR LF
        EXPECT_EQ(col, 0);
        EXPECT_EQ(script_later(), CANTCREATE + "\n" + c.why);

        if (fs::exists(RECORD_FILE)) {
            EXPECT_EQ(contents(RECORD_FILE), before);
        }
        EXPECT_FALSE(fs::exists("missing"));
        if (holder >= 0)
            ::close(holder);
        holder = -1;
    });
}

const std::string NOBOX = joined(NOBOX_LINES);

bool isopen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

TEST_F(RecordFileInAnEmptyFolder, IsStoredAndClosed)
{
    HFILE file = -1;
    ASSERT_EQ(createrecord(&file), 0);
    storerecord(file, NOBOX.data(), NOBOX.size());
    EXPECT_FALSE(isopen(file));
    EXPECT_EQ(contents(RECORD_FILE), NOBOX);
    EXPECT_EQ(trimmed(screen_row(0)), "");
}

std::string failure(int err) { return std::string("Could not write talvex.sub: ") + std::strerror(err); }

TEST_F(RecordFileInAnEmptyFolder, AFullDiskIsShownAndWaitsForAKey)
{
    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    screen.cells[10][10].ch = '#';  // the message comes on a cleared screen
    EXPECT_THROW(storerecord(full, NOBOX.data(), NOBOX.size()), script_exhausted);
    EXPECT_EQ(trimmed(screen_row(0)), failure(ENOSPC));
    EXPECT_EQ(trimmed(screen_row(3)), "Press any key to try again");
    EXPECT_EQ(trimmed(screen_row(10)), "");
    ::close(full);
}

// Lowers the file-size limit for one test; a write past it fails with EFBIG
// (SIGXFSZ ignored, as the program does) instead of ending the process.
struct SIZELIMIT {
    rlimit old{};
    void (*oldhandler)(int);
    explicit SIZELIMIT(rlim_t bytes) : oldhandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit lim = old;
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~SIZELIMIT()
    {
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldhandler);
    }
    SIZELIMIT(const SIZELIMIT&) = delete;
    SIZELIMIT& operator=(const SIZELIMIT&) = delete;
    SIZELIMIT(SIZELIMIT&&) = delete;
    SIZELIMIT& operator=(SIZELIMIT&&) = delete;
};

// The file already holds all but 10 bytes of what the limit allows, so the
// first write stops short and then fails. The key truncates the file and
// the whole text goes in again, this time within the limit.
TEST_F(RecordFileInAnEmptyFolder, AFailedWriteIsRetriedInFullAfterAKey)
{
    HFILE file = -1;
    ASSERT_EQ(createrecord(&file), 0);
    constexpr size_t LIMIT = 4096;
    const std::string earlier(LIMIT - 10, '~');
    ASSERT_EQ(::write(file, earlier.data(), earlier.size()), static_cast<ssize_t>(earlier.size()));

    script_keys({KEYINFO{' ', 0x39}});
    {
        SIZELIMIT limit(LIMIT);
        storerecord(file, NOBOX.data(), NOBOX.size());
    }
    EXPECT_EQ(script_pending(), 0u);
    EXPECT_EQ(trimmed(screen_row(0)), failure(EFBIG));
    EXPECT_EQ(contents(RECORD_FILE), NOBOX);
    EXPECT_FALSE(isopen(file));
}

}  // namespace
