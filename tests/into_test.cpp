// The database import: every id stored once and told apart as new or seen,
// the values exactly as the output shows them (tabs, line ends, backslashes
// and quotes included), the table's columns and version, databases of
// another version refused untouched, a batch that fails storing nothing,
// and two imports into one database at once; in a SQLite file and in a
// PostgreSQL server of the test's own. A PostgreSQL URI with a password is
// refused without repeating it.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "reader/into.h"
#include "reader/readout.h"
#include "tests/casetable.h"
#include "tests/pgserver.h"

namespace {

// Values that COPY's text form, SQL quoting or a careless splice would
// change.
const std::vector<std::string> AWKWARD = {
    "",
    "plain",
    "tab\there",
    "line\nend",
    "cr\rand crlf\r\n",
    "back\\slash \\N \\t",
    "\\.",
    "'); DROP TABLE subscribers; --",
    "\"quoted\", with commas",
    "M\xC3\xBCller \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x90\x80",
};

// A record's values: the id, a name for the file, the masks as numbers
// and every other value one of the awkward ones, chosen by seed.
OUTROW rowof(const std::string& id, size_t seed)
{
    OUTROW r;
    for (size_t i = 0; i < NOUT; ++i) {
        switch (OUTCOLUMNS[i].kind) {
        case OUTKIND::ID:
            r.values[i] = id;
            break;
        case OUTKIND::MASK:
            r.values[i] = std::to_string((seed * 7 + i) % 64);
            break;
        case OUTKIND::LABELS:
            r.values[i] = "Unix;DOS";
            break;
        default:
            r.values[i] = AWKWARD[(seed + i) % AWKWARD.size()];
        }
    }
    r.values[1] = "in/" + id + ".sub";
    return r;
}

// Rows to store, and the values they point at.
struct BATCH {
    std::vector<OUTROW> values;
    std::vector<INTOROW> rows;
};

BATCH batchof(const std::vector<std::string>& ids, size_t seed, int64_t received = 1700000000)
{
    BATCH b;
    for (size_t i = 0; i < ids.size(); ++i)
        b.values.push_back(rowof(ids[i], seed + i));
    for (const OUTROW& v : b.values)
        b.rows.push_back({&v, received});
    return b;
}

std::string utc(time_t t)
{
    tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// A row of the table as it must read back, without the time it was imported.
std::vector<std::string> tablerow(const INTOROW& r)
{
    std::vector<std::string> want(r.row->values.begin(), r.row->values.end());
    want.push_back(utc(static_cast<time_t>(r.received)));
    return want;
}

// A database under test: its target, and SQL run on it (the rows of the
// last statement, every value as text).
struct TESTDB {
    std::string target;
    std::function<PGROWS(const std::string&)> query;
};

std::vector<char> stored(INTO& db, const BATCH& b)
{
    std::vector<char> isnew;
    std::string err;
    EXPECT_TRUE(intostore(db, b.rows, isnew, err)) << err;
    EXPECT_EQ(err, "");
    return isnew;
}

// -------------------------------------------------------------- shared bodies

void storeseachidonce(const TESTDB& t)
{
    std::string err;
    const std::string before = utc(time(nullptr));
    INTOHANDLE db = intoopen(t.target, err);
    ASSERT_TRUE(db) << err;
    BATCH first = batchof({"a1", "b2", "c3"}, 0);
    first.rows[1].received = 0;
    first.rows[2].received = -1;
    EXPECT_EQ(stored(*db, first), (std::vector<char>{1, 1, 1}));
    EXPECT_EQ(stored(*db, first), (std::vector<char>{0, 0, 0}));
    // Seen ids with other values, new ones, and one new id twice.
    const BATCH second = batchof({"b2", "d4", "a1", "e5", "d4"}, 5, 1800000000);
    EXPECT_EQ(stored(*db, second), (std::vector<char>{0, 1, 0, 1, 0}));
    db.reset();
    db = intoopen(t.target, err);
    ASSERT_TRUE(db) << "opened again: " << err;
    EXPECT_EQ(stored(*db, second), (std::vector<char>(5, 0)));
    const std::string after = utc(time(nullptr));

    const PGROWS table = t.query("SELECT * FROM subscribers ORDER BY id");
    const std::vector<const INTOROW*> want = {&first.rows[0], &first.rows[1], &first.rows[2], &second.rows[1],
                                              &second.rows[3]};
    ASSERT_EQ(table.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i]->row->values[0]);
        ASSERT_EQ(table[i].size(), NOUT + 2);
        EXPECT_EQ(std::vector<std::string>(table[i].begin(), table[i].end() - 1), tablerow(*want[i]));
        EXPECT_GE(table[i].back(), before);
        EXPECT_LE(table[i].back(), after);
    }
    EXPECT_EQ(table[1][NOUT], "1970-01-01T00:00:00Z");
    EXPECT_EQ(table[2][NOUT], "1969-12-31T23:59:59Z");
    EXPECT_EQ(table[0].back(), table[2].back()) << "one transaction, one time";
}

// The columns as (name, type) in order, the primary key's columns, and the
// version recorded.
void hastheoutputscolumns(const PGROWS& columns, const PGROWS& key, const std::string& version)
{
    PGROWS want;
    for (const OUTCOLUMN& c : OUTCOLUMNS)
        want.push_back({c.name, c.kind == OUTKIND::MASK ? "INTEGER" : "TEXT"});
    want.push_back({"received", "TEXT"});
    want.push_back({"imported", "TEXT"});
    EXPECT_EQ(columns, want);
    EXPECT_EQ(key, (PGROWS{{"id"}}));
    EXPECT_EQ(version, "1");
    // The names that loaders know the table by.
    ASSERT_GT(columns.size(), 3U);
    EXPECT_EQ(columns[0][0], "id");
    EXPECT_EQ(columns[1][0], "file");
    EXPECT_NE(std::find(columns.begin(), columns.end(), std::vector<std::string>{"host_mask", "INTEGER"}),
              columns.end());
    EXPECT_NE(std::find(columns.begin(), columns.end(), std::vector<std::string>{"hosts", "TEXT"}),
              columns.end());
}

size_t maskcolumn()
{
    size_t i = 0;
    while (OUTCOLUMNS[i].kind != OUTKIND::MASK)
        ++i;
    return i;
}

// A batch that cannot be stored whole stores nothing, and the rows can be
// stored after it. refuse is SQL that makes the database refuse the id "bad".
struct BADBATCH {
    const char* name;
    std::function<void(BATCH&)> spoil;
};

void storesnothingofabadbatch(const TESTDB& t, const std::string& refuse, std::vector<BADBATCH> extra = {})
{
    std::vector<BADBATCH> cases = {
        {"a mask that is not a number", [](BATCH& b) { b.values[1].values[maskcolumn()] = "3x"; }},
        {"more rows than one transaction holds",
         [](BATCH& b) {
             b = batchof(std::vector<std::string>(INTO_BATCH + 1, "x"), 0);
             for (size_t i = 0; i < b.values.size(); ++i)
                 b.values[i].values[0] = "many" + std::to_string(i);
         }},
        {"the database refuses the last row", [](BATCH& b) { b.values.back().values[0] = "bad"; }},
    };
    cases.insert(cases.end(), extra.begin(), extra.end());
    std::string err;
    INTOHANDLE db = intoopen(t.target, err);
    ASSERT_TRUE(db) << err;
    t.query(refuse);
    forcases(cases, [&](const BADBATCH& c) {
        BATCH b = batchof({"ok1", "ok2", "ok3"}, 0);
        c.spoil(b);
        std::vector<char> isnew = {1};
        std::string why;
        EXPECT_FALSE(intostore(*db, b.rows, isnew, why));
        EXPECT_NE(why, "");
        EXPECT_EQ(isnew, std::vector<char>(b.rows.size(), 0));
        EXPECT_EQ(t.query("SELECT count(*) FROM subscribers"), (PGROWS{{"0"}}));
    });
    EXPECT_EQ(stored(*db, batchof({"ok1", "ok2", "ok3"}, 0)), (std::vector<char>{1, 1, 1}));
}

// Runs fn in a child process; from gets what fn gives back.
pid_t child(const std::function<std::string()>& fn, int& from)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string out = fn();
        const bool written = write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    from = fds[0];
    return pid;
}

// A count that processes forked after it share, by which they meet.
class MEETING {
public:
    MEETING()
        : at_(static_cast<std::atomic<int>*>(mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                                                  MAP_SHARED | MAP_ANONYMOUS, -1, 0)))
    {
        new (at_) std::atomic<int>(0);
    }
    MEETING(const MEETING&) = delete;
    MEETING& operator=(const MEETING&) = delete;
    MEETING(MEETING&&) = delete;
    MEETING& operator=(MEETING&&) = delete;
    ~MEETING() { munmap(at_, sizeof(std::atomic<int>)); }

    // Waits until each of the two has come here n times (n from 1), for at
    // most a minute.
    void meet(int n)
    {
        at_->fetch_add(1);
        for (int i = 0; i < 60000 && at_->load() < 2 * n; ++i)
            usleep(1000);
    }
    // One of the two leaves: the other no longer waits for it.
    void leave() { at_->store(1 << 30); }

private:
    std::atomic<int>* at_;
};

// Waits at most two minutes for the child; its exit status, or -1.
int waitfor(pid_t pid)
{
    int status = 0;
    for (int i = 0; i < 12000 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        usleep(10000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readall(int fd)
{
    std::string out;
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fd);
    return out;
}

// Two processes import the same ids at once, each in its own order and
// batches, into a database neither has used yet: neither fails, the ids
// each count as new add up to all of them, and the table has each once.
// The ids come in rounds, each round's new to both, and the two start each
// batch together, so that they store the same new ids side by side many
// times.
void twoimportsatonce(const TESTDB& t)
{
    constexpr size_t ROUNDS = 8;
    constexpr size_t IDS = 500;  // a round's
    constexpr size_t PER = 250;
    MEETING meeting;
    const auto import = [&t, &meeting](unsigned seed) {
        std::mt19937 random(seed);
        std::string err;
        int met = 0;
        meeting.meet(++met);
        INTOHANDLE db = intoopen(t.target, err);
        size_t fresh = 0;
        for (size_t round = 0; db && round < ROUNDS; ++round) {
            std::vector<std::string> ids;
            for (size_t i = 0; i < IDS; ++i)
                ids.push_back("r" + std::to_string(round) + "id" + std::to_string(i));
            std::shuffle(ids.begin(), ids.end(), random);
            for (size_t at = 0; at < IDS; at += PER) {
                const BATCH b =
                    batchof(std::vector<std::string>(ids.begin() + static_cast<ptrdiff_t>(at),
                                                     ids.begin() + static_cast<ptrdiff_t>(at + PER)),
                            at);
                std::vector<char> isnew;
                meeting.meet(++met);
                if (!intostore(*db, b.rows, isnew, err))
                    break;
                fresh += static_cast<size_t>(std::count(isnew.begin(), isnew.end(), 1));
            }
        }
        meeting.leave();
        return err.empty() ? std::to_string(fresh) : "error: " + err;
    };
    int from[2] = {-1, -1};
    const pid_t pids[2] = {child([&] { return import(1); }, from[0]),
                           child([&] { return import(2); }, from[1])};
    size_t fresh = 0;
    for (int i = 0; i < 2; ++i) {
        ASSERT_GT(pids[i], 0);
        EXPECT_EQ(waitfor(pids[i]), 0);
        const std::string out = readall(from[i]);
        ASSERT_EQ(out.find("error"), std::string::npos) << out;
        fresh += std::stoul(out);
    }
    EXPECT_EQ(fresh, ROUNDS * IDS);
    EXPECT_EQ(t.query("SELECT count(*), count(DISTINCT id) FROM subscribers"),
              (PGROWS{{std::to_string(ROUNDS * IDS), std::to_string(ROUNDS * IDS)}}));
}

// -------------------------------------------------------------- SQLite

// Every value of the last statement's rows as text (NUL bytes kept).
PGROWS litequery(const std::string& path, const std::string& sql)
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    sqlite3_busy_timeout(raw, 60000);
    PGROWS rows;
    for (const char* tail = sql.c_str(); *tail != '\0';) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(raw, tail, -1, &st, &tail) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(raw);
            return rows;
        }
        if (st == nullptr)
            break;
        rows.clear();
        int rc = 0;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            rows.emplace_back();
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* text =
                    static_cast<const char*>(static_cast<const void*>(sqlite3_column_text(st, i)));
                rows.back().emplace_back(text == nullptr ? ""
                                                         : std::string(text, sqlite3_column_bytes(st, i)));
            }
        }
        EXPECT_EQ(rc, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(raw);
        sqlite3_finalize(st);
    }
    return rows;
}

std::string bytesof(const std::string& path)
{
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

class IntoSqlite : public testing::Test {
protected:
    std::string dir;
    std::string path;
    TESTDB db;

    void SetUp() override
    {
        std::string tmpl = testing::TempDir() + "intosqlite-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        path = dir + "/subscribers.db";
        db = {"sqlite:" + path, [this](const std::string& sql) { return litequery(path, sql); }};
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(IntoSqlite, StoresEachIdOnceAndTellsWhichRowsAreNew) { storeseachidonce(db); }

TEST_F(IntoSqlite, TableHasTheOutputsColumnsThenTheTimes)
{
    std::string err;
    ASSERT_TRUE(intoopen(path, err)) << err;  // a plain path
    hastheoutputscolumns(
        litequery(path, "SELECT name, type FROM pragma_table_info('subscribers') ORDER BY cid"),
        litequery(path, "SELECT name FROM pragma_table_info('subscribers') WHERE pk > 0"),
        litequery(path, "PRAGMA user_version").at(0).at(0));
    EXPECT_EQ(litequery(path, "PRAGMA journal_mode"), (PGROWS{{"wal"}}));
}

TEST_F(IntoSqlite, MakesTheFileForItsOwnerAlone)
{
    const mode_t mask = umask(0);
    std::string err;
    INTOHANDLE into = intoopen(db.target, err);
    umask(mask);
    ASSERT_TRUE(into) << err;
    stored(*into, batchof({"a1"}, 0));
    for (const std::string& name : {path, path + "-wal"}) {
        struct stat st {};
        ASSERT_EQ(stat(name.c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 07777, 0600U) << name;
    }
}

TEST_F(IntoSqlite, RefusesAnotherVersionAndLeavesTheFileAsItIs)
{
    const CASE<const char*, const char*> cases[] = {
        {"another version", "PRAGMA user_version = 2", "version 2"},
        {"another version with the table", "CREATE TABLE subscribers (id TEXT); PRAGMA user_version = 7",
         "version 7"},
        {"the table without a version", "CREATE TABLE subscribers (id TEXT PRIMARY KEY, file TEXT)",
         "\"subscribers\" without the version"},
    };
    forcases(cases, [&](const auto& c) {
        std::filesystem::remove(path);
        litequery(path, c.in);
        const std::string before = bytesof(path);
        std::string err;
        EXPECT_FALSE(intoopen(path, err));
        EXPECT_NE(err.find(c.want), std::string::npos) << err;
        EXPECT_EQ(err.find(dir), std::string::npos) << err;
        EXPECT_EQ(bytesof(path), before);
    });
}

TEST_F(IntoSqlite, NamesNoPathWhenTheFileCannotBeUsed)
{
    std::ofstream(path) << "talvex-read's notes, not a database\n";
    const CASE<std::string, const char*> cases[] = {
        {"a folder that is not there", dir + "/missing/subscribers.db", "cannot be made"},
        {"a file that is not a database", path, "not a database"},
        {"no name", "sqlite:", "no SQLite file"},
    };
    forcases(cases, [&](const auto& c) {
        std::string err;
        EXPECT_FALSE(intoopen(c.in, err));
        EXPECT_NE(err.find(c.want), std::string::npos) << err;
        EXPECT_EQ(err.find(dir), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << err;
    });
    EXPECT_EQ(bytesof(path), "talvex-read's notes, not a database\n");
}

TEST_F(IntoSqlite, BatchThatFailsStoresNothing)
{
    storesnothingofabadbatch(db, "CREATE TRIGGER nobad BEFORE INSERT ON subscribers WHEN NEW.id = 'bad' "
                                 "BEGIN SELECT RAISE(ABORT, 'no bad ids'); END");
}

TEST_F(IntoSqlite, KeepsANulInAValue)
{
    std::string err;
    INTOHANDLE into = intoopen(db.target, err);
    ASSERT_TRUE(into) << err;
    BATCH b = batchof({"a1"}, 0);
    b.values[0].values[2] = std::string("nul\0here", 8);
    stored(*into, b);
    EXPECT_EQ(litequery(path, "SELECT " + std::string(OUTCOLUMNS[2].name) + " FROM subscribers"),
              (PGROWS{{b.values[0].values[2]}}));
}

TEST_F(IntoSqlite, TwoImportsAtOnceStoreEachIdOnce) { twoimportsatonce(db); }

// -------------------------------------------------------------- PostgreSQL

class IntoPostgres : public PGTEST {
protected:
    // A new database of the server's.
    TESTDB database(const std::string& name)
    {
        server.query("CREATE DATABASE " + name);
        return {server.uri(name), [this, name](const std::string& sql) { return server.query(sql, name); }};
    }
};

TEST_F(IntoPostgres, StoresEachIdOnceAndTellsWhichRowsAreNew) { storeseachidonce(database("subs")); }

TEST_F(IntoPostgres, TableHasTheOutputsColumnsThenTheTimes)
{
    const TESTDB db = database("subs");
    std::string err;
    ASSERT_TRUE(intoopen(db.target, err)) << err;
    hastheoutputscolumns(
        db.query("SELECT column_name, upper(data_type) FROM information_schema.columns "
                 "WHERE table_name = 'subscribers' ORDER BY ordinal_position"),
        db.query("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                 "AND a.attnum = ANY(i.indkey) WHERE i.indrelid = 'subscribers'::regclass "
                 "AND i.indisprimary"),
        db.query("SELECT version FROM talvex_schema").at(0).at(0));
    EXPECT_EQ(db.query("SELECT count(*) FROM talvex_schema"), (PGROWS{{"1"}}));
}

TEST_F(IntoPostgres, RefusesAnotherVersionAndLeavesTheDatabaseAsItIs)
{
    const CASE<const char*, const char*> cases[] = {
        {"another version",
         "CREATE TABLE talvex_schema (version integer); INSERT INTO talvex_schema VALUES (2)", "version 2"},
        {"a version table without a version", "CREATE TABLE talvex_schema (version integer)", "one version"},
        {"the table without a version", "CREATE TABLE subscribers (id text PRIMARY KEY, file text)",
         "\"subscribers\" without the version"},
    };
    const std::string tables = "SELECT table_name, column_name FROM information_schema.columns "
                               "WHERE table_schema = 'public' ORDER BY 1, 2";
    int n = 0;
    forcases(cases, [&](const auto& c) {
        const TESTDB db = database("refused" + std::to_string(n++));
        db.query(c.in);
        const bool versioned = std::string_view(c.in).starts_with("CREATE TABLE talvex_schema");
        const std::string contents = versioned ? "SELECT * FROM talvex_schema" : "SELECT * FROM subscribers";
        const PGROWS before = db.query(tables);
        const PGROWS rows = db.query(contents);
        std::string err;
        EXPECT_FALSE(intoopen(db.target, err));
        EXPECT_NE(err.find(c.want), std::string::npos) << err;
        EXPECT_EQ(err.find(server.dir()), std::string::npos) << err;
        EXPECT_EQ(db.query(tables), before);
        EXPECT_EQ(db.query(contents), rows);
    });
}

TEST_F(IntoPostgres, BatchThatFailsStoresNothing)
{
    storesnothingofabadbatch(database("subs"), "ALTER TABLE subscribers ADD CHECK (id <> 'bad')",
                             {{"a NUL in a value", [](BATCH& b) { b.values[2].values[2] += '\0'; }}});
}

TEST_F(IntoPostgres, TwoImportsAtOnceStoreEachIdOnce) { twoimportsatonce(database("subs")); }

TEST_F(IntoPostgres, ConnectionFailureNamesNeitherTheUserNorTheTarget)
{
    const passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    const char* pguser = std::getenv("PGUSER");
    const CASE<std::string, std::string> cases[] = {
        {"the URI's user", server.uri("postgres", "zelda_q"), "zelda_q"},
        {"the login's name", server.uri("postgres", ""), pguser != nullptr ? pguser : pw->pw_name},
    };
    forcases(cases, [&](const auto& c) {
        std::string err;
        EXPECT_FALSE(intoopen(c.in, err));
        EXPECT_NE(err.find("does not exist"), std::string::npos) << err;
        EXPECT_EQ(err.find(c.want), std::string::npos) << err;
        EXPECT_EQ(err.find(c.in), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << err;
    });
}

// Refused before any connection is tried, so no server is needed.
TEST(IntoPostgresUri, PasswordIsRefusedWithoutRepeatingIt)
{
    const char* const uris[] = {
        "postgresql://zelda_q:s3cr3t_pw@db.example.org/subs",
        "postgres://zelda_q:s3cr3t_pw@db.example.org:5433/subs?sslmode=require",
        "postgresql://db.example.org/subs?user=zelda_q&password=s3cr3t_pw",
        "postgresql:///subs?host=/run/pg&user=zelda_q&password=s3cr3t_pw",
    };
    forcases(uris, [](const char* uri) {
        std::string err;
        EXPECT_FALSE(intoopen(uri, err));
        for (const char* part : {"zelda_q", "s3cr3t_pw", "db.example.org", "/run/pg"})
            EXPECT_EQ(err.find(part), std::string::npos) << err;
        for (const char* hint : {"password", "~/.pgpass", "PGPASSFILE", "PGPASSWORD"})
            EXPECT_NE(err.find(hint), std::string::npos) << err;
    });
}

TEST(IntoPostgresUri, UnreadableUriIsNotRepeated)
{
    std::string err;
    EXPECT_FALSE(intoopen("postgresql://zelda_q@db.example.org:notaport/subs?nosuchoption=zz9", err));
    EXPECT_NE(err.find("cannot be read"), std::string::npos) << err;
    for (const char* part : {"zelda_q", "db.example.org", "notaport", "zz9"})
        EXPECT_EQ(err.find(part), std::string::npos) << err;
}

}  // namespace
