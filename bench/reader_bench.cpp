// talvex-read over many record files against cat of the same files, both
// with their output to /dev/null, run in turns so that both see the same
// warm page cache; and the reader's peak memory for a tenth of the files and
// for all of them, which must not grow with their number.
//
//   reader_bench [FILES [ROUNDS]]     (20000 files and 9 rounds by default)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/record.h"
#include "model/answers.h"

namespace fs = std::filesystem;

namespace {

// Answers that differ from file to file: names, quotes and commas,
// code-page letters, boxes, an amount and a card number.
void fill(ANSWERS& a, int i)
{
    std::memset(a, 0, sizeof a);
    std::snprintf(a[SLOT_LASTNAME], ANSWER_BUF, "O\"Neill-%d", i);
    std::snprintf(a[SLOT_FIRSTNAME], ANSWER_BUF, "J\x81rgen %d", i % 97);
    std::strcpy(a[SLOT_TITLE], "Systems programmer, networks");
    std::snprintf(a[SLOT_COMPANY], ANSWER_BUF, "Company %d, Inc.", i % 1000);
    std::strcpy(a[SLOT_ADDRESS], "1200 Main Street");
    std::strcpy(a[SLOT_CITY], "Springfield");
    std::strcpy(a[SLOT_STATE], "IL");
    std::snprintf(a[SLOT_ZIP], ANSWER_BUF, "%05d", i % 100000);
    std::strcpy(a[SLOT_COUNTRY], "USA");
    std::strcpy(a[SLOT_WORKPHONE], "(555) 555-0100");
    std::strcpy(a[SLOT_YES], "X");
    std::strcpy(a[SLOT_JOBLETTER], "A");
    std::strcpy(a[SLOT_INTEREST], "B");
    std::strcpy(a[SLOT_REGISTERED], "Y");
    std::strcpy(a[SLOT_PURCHASES], "Y");
    std::strcpy(a[SLOT_SYSTEMS], "C");
    for (int b = 0; b < HOSTBOXES; ++b)
        if ((i >> b & 1) != 0)
            std::strcpy(a[SLOT_HOSTBOX + b], "X");
    for (int b = 0; b < PLATBOXES; ++b)
        if ((i >> (b + 2) & 1) != 0)
            std::strcpy(a[SLOT_PLATBOX + b], "X");
    std::strcpy(a[SLOT_VERIFY], "Smith");
    std::strcpy(a[SLOT_DATE], "12/24/92");
    std::snprintf(a[SLOT_AMOUNT], ANSWER_BUF, "%d", 15 + i % 60);
    std::snprintf(a[SLOT_CARD], ANSWER_BUF, "4111 1111 1111 %04d", i % 10000);
    std::strcpy(a[SLOT_EXPIRY], "12/94");
}

struct RESULT {
    double seconds = 0;
    long maxrss_kb = 0;
};

// Runs the program in dir with its output to /dev/null.
RESULT run(const fs::path& dir, std::vector<std::string> argv)
{
    std::vector<char*> cargv;
    cargv.reserve(argv.size() + 1);
    for (std::string& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (chdir(dir.c_str()) != 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0)
            _exit(127);
        execvp(cargv[0], cargv.data());
        _exit(127);
    }
    int status = 0;
    rusage use{};
    if (pid < 0 || wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "reader_bench: %s did not succeed\n", argv[0].c_str());
        std::exit(1);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // The C library declares each field of rusage as a member of a union.
    return {took.count(), use.ru_maxrss};  // NOLINT(cppcoreguidelines-pro-type-union-access)
}

// A count from the command line, or def when none is given; 0 when it is no
// number.
int count(int argc, char** argv, int i, int def)
{
    if (argc <= i)
        return def;
    char* end = nullptr;
    const long n = std::strtol(argv[i], &end, 10);
    return *end == '\0' && n > 0 && n < 10000000 ? static_cast<int>(n) : 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int nfiles = count(argc, argv, 1, 20000);
    const int rounds = count(argc, argv, 2, 9);
    if (nfiles < 10 || rounds < 1) {
        std::fprintf(stderr, "usage: reader_bench [FILES [ROUNDS]]\n");
        return 2;
    }

    std::string tmpl = (fs::temp_directory_path() / "reader_bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        std::perror("reader_bench");
        return 1;
    }
    const fs::path dir = tmpl;
    std::vector<std::string> names;
    static ANSWERS answers;
    char text[OUTPUT_MAX];
    size_t bytes = 0;
    for (int i = 0; i < nfiles; ++i) {
        fill(answers, i);
        const size_t len = buildrecord(answers, text);
        char name[32];
        std::snprintf(name, sizeof name, "%05d.sub", i);
        names.emplace_back(name);
        std::ofstream(dir / name, std::ios::binary).write(text, static_cast<std::streamsize>(len));
        bytes += len;
    }

    auto command = [&](std::vector<std::string> head, int n) {
        head.insert(head.end(), names.begin(), names.begin() + n);
        return head;
    };
    const auto cat = command({"cat"}, nfiles);
    const auto reader = command({TALVEX_READ_BIN, "--format=csv"}, nfiles);

    // Once each to warm the page cache, then in turns.
    run(dir, cat);
    run(dir, reader);
    std::vector<double> tcat;
    std::vector<double> tread;
    long rss = 0;
    for (int r = 0; r < rounds; ++r) {
        tcat.push_back(run(dir, cat).seconds);
        const RESULT res = run(dir, reader);
        tread.push_back(res.seconds);
        rss = std::max(rss, res.maxrss_kb);
    }
    const long rsstenth = run(dir, command({TALVEX_READ_BIN, "--format=csv"}, nfiles / 10)).maxrss_kb;

    std::printf("%d files, %zu bytes, %d rounds in turns, warm page cache, output to /dev/null\n", nfiles,
                bytes, rounds);
    std::printf("%-28s %10s %10s\n", "", "median ms", "best ms");
    std::printf("%-28s %10.1f %10.1f\n", "cat", median(tcat) * 1e3,
                *std::min_element(tcat.begin(), tcat.end()) * 1e3);
    std::printf("%-28s %10.1f %10.1f\n", "talvex-read --format=csv", median(tread) * 1e3,
                *std::min_element(tread.begin(), tread.end()) * 1e3);
    std::printf("ratio talvex-read / cat (medians): %.2f\n", median(tread) / median(tcat));
    std::printf("talvex-read peak memory: %ld KiB for %d files, %ld KiB for %d files\n", rsstenth,
                nfiles / 10, rss, nfiles);

    fs::remove_all(dir);
    return 0;
}
