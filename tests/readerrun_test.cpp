// talvex-read as the bureau runs it: several files, some of them damaged or
// missing, standard input, the options and the exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/answers.h"
#include "tests/recordtext.h"

namespace fs = std::filesystem;

namespace {

struct RUN {
    int status = -1;
    std::string out;
    std::string err;
};

std::string contents(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void store(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Each test runs the reader in an empty folder of its own.
class ReaderInAnEmptyFolder : public testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "talvex-read-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    // The program run in the folder with the given arguments, standard
    // input from the named file there (or nothing), its output and errors
    // to files there.
    RUN run(const std::vector<std::string>& args, const std::string& input = "") const
    {
        std::vector<std::string> argv{TALVEX_READ_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        cargv.reserve(argv.size() + 1);
        for (std::string& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        const std::string in = input.empty() ? "/dev/null" : (dir / input).string();
        const std::string out = (dir / "stdout").string();
        const std::string err = (dir / "stderr").string();

        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            const int fds[] = {open(in.c_str(), O_RDONLY),
                               open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                               open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
            for (int fd = 0; fd < 3; ++fd)
                if (fds[fd] < 0 || dup2(fds[fd], fd) < 0)
                    _exit(127);
            execv(cargv[0], cargv.data());
            _exit(127);
        }
        int status = 0;
        RUN r;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            r.status = WEXITSTATUS(status);
        r.out = contents(out);
        r.err = contents(err);
        return r;
    }

    // A record file written by the writer from the given answers.
    void record(const std::string& name, std::initializer_list<std::pair<int, const char*>> values) const
    {
        static ANSWERS answers;
        std::memset(answers, 0, sizeof answers);
        for (const auto& [slot, value] : values)
            std::strcpy(answers[slot], value);
        store(dir / name, built(answers));
    }

    fs::path dir;
};

constexpr char HEADER[] =
    "id,file,last_name,first_name,job_title,company,address_details,address,city,state,zip,"
    "zip_ext,country,work_phone,home_phone,date,amount,verification_code,subscribe,"
    "title_letter,title_other,interest,registered,purchases,systems,host_mask,hosts,"
    "platform_mask,platforms,card_number,card_expiry\r\n";

TEST_F(ReaderInAnEmptyFolder, GoodFilesGiveRowsAndADamagedOneItsMessage)
{
    record("a.sub", {{SLOT_LASTNAME, "Smith"}, {SLOT_AMOUNT, "1,500"}, {SLOT_CARD, "4111111111111111"}});
    record("b.sub", {{SLOT_LASTNAME, "Jones"}, {SLOT_HOSTBOX, "X"}});
    std::string damaged = contents(dir / "b.sub");
    damaged.erase(64, 1);  // the first line one character short
    store(dir / "c.sub", damaged);
    record("d.sub", {{SLOT_FIRSTNAME, "J\x81rgen"}});

    const RUN r = run({"a.sub", "c.sub", "b.sub", "missing.sub", "d.sub"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string(HEADER) +
                         ",a.sub,Smith,,,,,,,,,,,,,,1500,,,,,,,,,0,,0,,************1111,\r\n"
                         ",b.sub,Jones,,,,,,,,,,,,,,,,,,,,,,,1,Mainframe,0,,,\r\n"
                         ",d.sub,,J\xC3\xBCrgen,,,,,,,,,,,,,,,,,,,,,,0,,0,,,\r\n");
    EXPECT_EQ(r.err, "c.sub:1:65: the line has 64 characters; every record line but the last has 65\n"
                     "missing.sub: No such file or directory\n");
}

TEST_F(ReaderInAnEmptyFolder, EveryFileGoodIsStatusZero)
{
    record("a.sub", {{SLOT_CARD, "4111111111111111"}, {SLOT_PLATBOX + 2, "X"}});
    record("b.sub", {});
    RUN r = run({"--format=json", "--card=full", "a.sub", "b.sub"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
    EXPECT_TRUE(r.out.starts_with("{\"id\":\"\",\"file\":\"a.sub\",")) << r.out;
    EXPECT_NE(r.out.find("\"card_number\":\"4111111111111111\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"platforms\":[\"Windows\"],"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("}\n{\"id\":\"\",\"file\":\"b.sub\""), std::string::npos) << r.out;

    r = run({"--check", "a.sub", "b.sub"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
}

TEST_F(ReaderInAnEmptyFolder, StandardInputIsNamedDash)
{
    record("a.sub", {{SLOT_LASTNAME, "Smith"}});
    store(dir / "empty.sub", "");
    RUN r = run({}, "a.sub");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(HEADER) + ",'-,Smith,,,,,,,,,,,,,,,,,,,,,,,0,,0,,,\r\n");

    r = run({"--check", "-"}, "empty.sub");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "-:1:1: the file is empty: a run ended before its answers were stored\n");
}

TEST_F(ReaderInAnEmptyFolder, TheOlderFormIsReadWithAWarning)
{
    record("old.sub", {{SLOT_AMOUNT, "1500"}});
    // Cut again with the separator back in: the record grows by one.
    std::string r = recordof(contents(dir / "old.sub"));
    const size_t at = r.find("B,A,1500,");
    ASSERT_NE(at, std::string::npos);
    store(dir / "old.sub", cut(r.replace(at, 9, "B,A,1,500,")));

    const RUN run1 = run({"old.sub"});
    EXPECT_EQ(run1.status, 0);
    EXPECT_EQ(run1.out, std::string(HEADER) + ",old.sub,,,,,,,,,,,,,,,1500,,,,,,,,,0,,0,,,\r\n");
    EXPECT_NE(run1.err.find("old.sub: warning: "), std::string::npos) << run1.err;
}

TEST_F(ReaderInAnEmptyFolder, UsageErrorsAreStatusTwo)
{
    for (const char* args : {"--format=xml", "--card=none", "--nonsense", "-x"}) {
        SCOPED_TRACE(args);
        const RUN r = run({args});
        EXPECT_EQ(r.status, 2);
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

}  // namespace
