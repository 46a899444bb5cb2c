// Running talvex-read from the tests: a folder of its own for each test,
// record files written there by the writer (or forged from what it
// writes), and the program run with its output and errors caught.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "model/answers.h"
#include "tests/recordtext.h"

struct RUN {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string contents(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void store(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

inline std::string sha256hex(const std::string& bytes)
{
    unsigned char h[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(h, static_cast<const unsigned char*>(static_cast<const void*>(bytes.data())),
                       bytes.size());
    char hex[2 * sizeof h + 1];
    sodium_bin2hex(hex, sizeof hex, h, sizeof h);
    return hex;
}

// Whether the text is valid UTF-8 (no overlongs, surrogates or code points
// past U+10FFFF).
inline bool validutf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const size_t n = b < 0x80             ? 1
                         : (b & 0xE0) == 0xC0 ? 2
                         : (b & 0xF0) == 0xE0 ? 3
                         : (b & 0xF8) == 0xF0 ? 4
                                              : 0;
        if (n == 0 || i + n > s.size())
            return false;
        unsigned cp = n == 1 ? b : b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (c & 0x3F);
        }
        const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

// CSV rows without their id column, which each must begin with; the header
// row, which begins with "id,", stays as it is.
inline std::string withoutids(const std::string& csv)
{
    std::string out;
    for (size_t at = 0; at < csv.size();) {
        const size_t end = csv.find('\n', at);
        const std::string line = csv.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        at = end == std::string::npos ? csv.size() : end + 1;
        const bool hex = line.size() > 65 && line[64] == ',' &&
                         line.substr(0, 64).find_first_not_of("0123456789abcdef") == std::string::npos;
        out += line.starts_with("id,") ? line : hex ? line.substr(65) : "(no id) " + line;
    }
    return out;
}

// The last names of a CSV's rows (its third column), joined by spaces.
inline std::string lastnames(const std::string& csv)
{
    std::string names;
    for (size_t at = csv.find('\n'); at != std::string::npos && at + 1 < csv.size();
         at = csv.find('\n', at + 1)) {
        size_t c = csv.find(',', at + 1);
        c = csv.find(',', c + 1);
        names += (names.empty() ? "" : " ") + csv.substr(c + 1, csv.find(',', c + 1) - c - 1);
    }
    return names;
}

using VALUES = std::vector<std::pair<int, std::string>>;

// Each test runs the reader in an empty folder of its own.
class ReaderInAnEmptyFolder : public testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "talvex-read-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The program run in the folder with the given arguments, standard
    // input from the named file there (or nothing), its output to the
    // given path (or a file there) and its errors to a file there.
    RUN run(const std::vector<std::string>& args, const std::string& input = "",
            const std::string& outpath = "") const
    {
        const std::string in = input.empty() ? "/dev/null" : (dir / input).string();
        const std::string out = outpath.empty() ? (dir / "stdout").string() : outpath;
        const std::string err = (dir / "stderr").string();
        const pid_t pid = start(args, in, out, err);
        int status = 0;
        RUN r;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            r.status = WEXITSTATUS(status);
        r.out = outpath.empty() ? contents(out) : "";
        r.err = contents(err);
        return r;
    }

    // The status of a run whose output goes to the given path.
    int runto(const std::vector<std::string>& args, const std::string& outpath) const
    {
        return run(args, "", outpath).status;
    }

    // The program started in the folder, its standard streams to the paths.
    pid_t start(const std::vector<std::string>& args, const std::string& in, const std::string& out,
                const std::string& err) const
    {
        std::vector<std::string> argv{TALVEX_READ_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> cargv;
            cargv.reserve(argv.size() + 1);
            for (std::string& a : argv)
                cargv.push_back(a.data());
            cargv.push_back(nullptr);
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            const int fds[] = {open(in.c_str(), O_RDONLY),
                               open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                               open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600)};
            for (int fd = 0; fd < 3; ++fd)
                if (fds[fd] < 0 || dup2(fds[fd], fd) < 0)
                    _exit(127);
            execv(cargv[0], cargv.data());
            _exit(127);
        }
        return pid;
    }

    // Sends the text, then the text again and again, into the program's
    // standard input until it stops reading; returns the bytes it took.
    size_t endless(const std::vector<std::string>& args, const std::string& text) const
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return 0;
        const std::string in = "/dev/fd/" + std::to_string(fds[0]);
        const pid_t pid = start(args, in, "/dev/null", (dir / "stderr").string());
        close(fds[0]);
        signal(SIGPIPE, SIG_IGN);
        size_t sent = 0;
        // Bounded: a reader that takes everything is stopped at 16 MB.
        while (sent < (16u << 20)) {
            const ssize_t n = write(fds[1], text.data(), text.size());
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        close(fds[1]);
        waitpid(pid, nullptr, 0);
        signal(SIGPIPE, SIG_DFL);
        return sent;
    }

    // A record file written by the writer from the given answers; the
    // amount, card and expiry are good ones unless given.
    void record(const std::string& name, const VALUES& values) const
    {
        store(dir / name, built(answersof(values)));
    }

    // A record file holding values the writer would not store (control
    // characters): written with stand-ins, which are then replaced.
    void forged(const std::string& name, const VALUES& values) const
    {
        VALUES standins;
        for (const auto& [slot, value] : values)
            standins.emplace_back(slot, "STANDIN" + std::to_string(slot));
        std::string r = recordof(built(answersof(standins)));
        for (const auto& [slot, value] : values) {
            const std::string s = "STANDIN" + std::to_string(slot);
            r.replace(r.find(s), s.size(), value);
        }
        store(dir / name, cut(r));
    }

    static const ANSWERS& answersof(const VALUES& values)
    {
        static ANSWERS answers;
        std::memset(answers, 0, sizeof answers);
        std::strcpy(answers[SLOT_AMOUNT], "15");
        std::strcpy(answers[SLOT_CARD], "4111111111111111");
        std::strcpy(answers[SLOT_EXPIRY], "12/94");
        for (const auto& [slot, value] : values)
            std::strncpy(answers[slot], value.c_str(), ANSWER_MAX);
        return answers;
    }

    std::filesystem::path dir;
};
