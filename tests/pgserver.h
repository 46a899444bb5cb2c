// A PostgreSQL server of a test's own: a new cluster in a temporary folder,
// reached only through a Unix socket in that folder (no TCP port, so tests
// that run at once share nothing), with trust authentication for the
// database user "postgres". PostgreSQL will not run as root, so the
// programs run as the user "postgres" (through runuser): the tests that
// need a server run only as root, and are skipped otherwise, unless CI=true,
// where they fail. The server is stopped (immediate mode) and its folder
// removed when the PGSERVER goes, whether the test passed or not; every
// wait is bounded.
//
// A test derives its fixture from PGTEST and reaches the server through
// `server`; programs that use this header link libpq.
#pragma once

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pwd.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// Rows of text, as a query gives them (NULL as "").
using PGROWS = std::vector<std::vector<std::string>>;

class PGSERVER {
public:
    PGSERVER() = default;
    PGSERVER(const PGSERVER&) = delete;
    PGSERVER& operator=(const PGSERVER&) = delete;
    PGSERVER(PGSERVER&&) = delete;
    PGSERVER& operator=(PGSERVER&&) = delete;
    ~PGSERVER() { stop(); }

    // Makes the cluster and starts the server; false with why (the
    // programs' output included) when it cannot.
    bool start(std::string& why)
    {
        const auto failed = [&why](std::string text) {
            why = std::move(text);
            return false;
        };
        const passwd* pw = getpwnam("postgres");
        if (pw == nullptr)
            return failed("there is no user \"postgres\" (is the server installed? scripts/deps)");
        std::string tmpl = testing::TempDir() + "talvexpg-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr)
            return failed(std::string("no temporary folder: ") + strerror(errno));
        dir_ = tmpl;
        if (!run({"pg_config", "--bindir"}, "bindir", why))
            return false;
        bin_ = textof("bindir");
        while (!bin_.empty() && std::isspace(static_cast<unsigned char>(bin_.back())) != 0)
            bin_.pop_back();
        if (chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0)
            return failed(std::string("the folder cannot be given to postgres: ") + strerror(errno));
        if (!runpg("initdb",
                   {"-D", data(), "-A", "trust", "-U", "postgres", "-E", "UTF8", "--no-locale", "--no-sync",
                    "--no-instructions"},
                   why))
            return false;
        std::ofstream(data() + "/postgresql.conf", std::ios::app)
            << "listen_addresses = ''\nunix_socket_directories = '" << dir_ << "'\nfsync = off\n";
        started_ = true;
        return runpg("pg_ctl", {"-D", data(), "-l", dir_ + "/server.log", "-w", "-t", "60", "start"}, why);
    }

    // The URI of a database of the server, as user "postgres" unless user
    // is given.
    std::string uri(const std::string& db = "postgres", const std::string& user = "postgres") const
    {
        return "postgresql:///" + db + "?host=" + encoded(dir_) + (user.empty() ? "" : "&user=" + user);
    }

    const std::string& dir() const { return dir_; }

    // Runs SQL as "postgres"; the rows of its last statement, or the
    // failure's message in err.
    PGROWS query(const std::string& sql, const std::string& db = "postgres", std::string* err = nullptr) const
    {
        PGROWS rows;
        const std::unique_ptr<PGconn, void (*)(PGconn*)> c(PQconnectdb(uri(db).c_str()), PQfinish);
        const std::unique_ptr<PGresult, void (*)(PGresult*)> r(PQexec(c.get(), sql.c_str()), PQclear);
        const ExecStatusType s = PQresultStatus(r.get());
        if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK) {
            const std::string msg =
                PQstatus(c.get()) == CONNECTION_OK ? PQresultErrorMessage(r.get()) : PQerrorMessage(c.get());
            if (err != nullptr)
                *err = msg;
            else
                ADD_FAILURE() << sql << ": " << msg;
            return rows;
        }
        for (int t = 0; t < PQntuples(r.get()); ++t) {
            rows.emplace_back();
            for (int f = 0; f < PQnfields(r.get()); ++f)
                rows.back().emplace_back(PQgetvalue(r.get(), t, f));
        }
        return rows;
    }

private:
    std::string dir_;
    std::string bin_;  // where initdb and pg_ctl are: pg_config --bindir
    bool started_ = false;

    std::string data() const { return dir_ + "/data"; }

    static std::string encoded(const std::string& s)
    {
        static const char hex[] = "0123456789ABCDEF";
        std::string out;
        for (const char c : s) {
            const auto b = static_cast<unsigned char>(c);
            if (std::isalnum(b) != 0 || c == '/' || c == '-' || c == '_' || c == '.')
                out += c;
            else
                out += {'%', hex[b >> 4], hex[b & 15]};
        }
        return out;
    }

    // Runs a program in the folder, its output appended to the file log
    // there, for at most two minutes.
    bool run(std::vector<std::string> args, const std::string& log, std::string& why) const
    {
        const std::string path = dir_ + "/" + log;
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            const int in = open("/dev/null", O_RDONLY);
            if (out < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 ||
                chdir(dir_.c_str()) != 0)
                _exit(126);
            std::vector<char*> argv;
            argv.reserve(args.size() + 1);
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        int status = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return true;
        std::string command;
        for (const std::string& a : args)
            command += a + " ";
        why = command + "failed (status " + std::to_string(status) + "):\n" + textof(log);
        return false;
    }

    // One of the server's programs, run as "postgres".
    bool runpg(const std::string& program, std::vector<std::string> args, std::string& why) const
    {
        args.insert(args.begin(), {"runuser", "-u", "postgres", "--", bin_ + "/" + program});
        return run(std::move(args), "commands.log", why);
    }

    std::string textof(const std::string& log) const
    {
        std::ostringstream text;
        text << std::ifstream(dir_ + "/" + log).rdbuf();
        return text.str();
    }

    void stop()
    {
        std::string why;
        if (started_ && !runpg("pg_ctl", {"-D", data(), "-m", "immediate", "-w", "-t", "30", "stop"}, why))
            ADD_FAILURE() << "the server did not stop: " << why;
        started_ = false;
        std::error_code ec;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
};

// A test with a server of its own, started before the test and stopped
// after it.
class PGTEST : public testing::Test {
protected:
    PGSERVER server;

    void SetUp() override
    {
        const char* ci = std::getenv("CI");
        const bool mustrun = ci != nullptr && std::string_view(ci) == "true";
        if (geteuid() != 0) {
            if (mustrun)
                FAIL() << "with CI=true the PostgreSQL tests must run as root (the server runs as the user "
                          "postgres)";
            GTEST_SKIP() << "the PostgreSQL tests run only as root (the server runs as the user postgres)";
        }
        std::string why;
        if (!server.start(why))
            FAIL() << "the PostgreSQL server did not start: " << why;
    }
};
