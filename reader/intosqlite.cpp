// The import into a SQLite file. The file is made with mode 0600, as the
// records hold personal data; SQLite gives its write-ahead log the same
// mode. Every batch is one transaction taken with the write lock at once
// (BEGIN IMMEDIATE), so that imports at the same time wait their turn (up
// to a minute) instead of failing half way, and a run killed at any moment
// leaves the file as of its last COMMIT.
#include "reader/intodb.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

struct LITEDB {
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
};

namespace {

constexpr int BUSY_MS = 60 * 1000;

// The ids are random, so every transaction of a thousand rows changes pages
// all over the id's index: a cache of 64 MB keeps the index in memory, and a
// checkpoint only every 16,384 pages (64 MB of log) writes each such page
// back far less often than once a transaction.
constexpr char CACHE[] = "PRAGMA cache_size = -65536; PRAGMA wal_autocheckpoint = 16384";

void liteclose(LITEDB* d)
{
    sqlite3_finalize(d->insert);
    sqlite3_close(d->db);
    std::default_delete<LITEDB>()(d);
}

// Makes the file, readable by its owner alone, unless it is there.
bool makefile(const std::string& path, std::string& err)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if ((fd >= 0 && close(fd) == 0) || (fd < 0 && errno == EEXIST))
        return true;
    err = std::string("the SQLite file cannot be made: ") + strerror(errno);
    return false;
}

bool fail(sqlite3* db, const char* what, std::string& err)
{
    err = std::string(what) + ": " + sqlite3_errmsg(db);
    return false;
}

bool exec(sqlite3* db, const char* sql, std::string& err)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK || fail(db, "the SQLite file", err);
}

int keepvalue(void* out, int n, char** values, char** /*names*/)
{
    *static_cast<std::string*>(out) = n > 0 && values[0] != nullptr ? values[0] : "";
    return 0;
}

// The first column of the statement's (last) row, as text.
bool firstof(sqlite3* db, const char* sql, std::string& out, std::string& err)
{
    return sqlite3_exec(db, sql, keepvalue, &out, nullptr) == SQLITE_OK ||
           fail(db, "the SQLite file cannot be read", err);
}

// What the file holds: its version (user_version, 0 for none) and whether
// it has the table, read at one moment.
bool schemaof(sqlite3* db, INTOSCHEMA& what, std::string& err)
{
    std::string found;
    if (!firstof(db,
                 "SELECT user_version || ' ' || (SELECT count(*) FROM sqlite_master "
                 "WHERE type = 'table' AND name = 'subscribers') FROM pragma_user_version",
                 found, err))
        return false;
    const long v = std::stol(found);
    what = intoschema(v == 0 ? std::nullopt : std::optional<long>(v), !found.ends_with(" 0"), err);
    return true;
}

// Makes the table and records its version, unless another import has done
// so first: the check is made again once the write lock is held.
bool makeschema(sqlite3* db, std::string& err)
{
    INTOSCHEMA what{};
    if (!schemaof(db, what, err))
        return false;
    if (what != INTOSCHEMA::CREATE)
        return what == INTOSCHEMA::READY;
    if (!exec(db, "BEGIN IMMEDIATE", err))
        return false;
    const std::string create = intocreate() + "; PRAGMA user_version = " + std::to_string(INTO_VERSION);
    const bool made = schemaof(db, what, err) && what != INTOSCHEMA::REFUSE &&
                      (what == INTOSCHEMA::READY || exec(db, create.c_str(), err)) && exec(db, "COMMIT", err);
    if (!made && sqlite3_get_autocommit(db) == 0)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return made;
}

bool prepareinsert(LITEDB& d, std::string& err)
{
    std::string sql = "INSERT INTO subscribers (" + intocolumnlist(0, INTO_NCOLUMNS - 1) + ") VALUES (";
    for (size_t i = 0; i < INTO_NCOLUMNS; ++i)
        sql += i == 0 ? "?" : ", ?";
    sql += ") ON CONFLICT (id) DO NOTHING";
    return sqlite3_prepare_v3(d.db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &d.insert, nullptr) ==
               SQLITE_OK ||
           fail(d.db, "the SQLite file cannot be stored into", err);
}

// A relative name is given as ./name, which SQLite never takes for a URI.
std::string filename(const std::string& path) { return path.starts_with('/') ? path : "./" + path; }

// Puts the file in write-ahead log mode. Two connections that change the
// mode at once can find each other's lock where SQLite does not wait (it
// could deadlock), so a busy file is tried again, for at most the time any
// other lock is waited for.
bool walmode(sqlite3* db, std::string& err)
{
    std::string mode;
    int rc = SQLITE_BUSY;
    for (int waited = 0; rc == SQLITE_BUSY && waited < BUSY_MS; waited += 10) {
        if (waited > 0)
            sqlite3_sleep(10);
        rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL", keepvalue, &mode, nullptr);
    }
    if (rc != SQLITE_OK)
        return fail(db, "the SQLite file cannot be read", err);
    if (mode != "wal")
        err = "the SQLite file cannot keep a write-ahead log";
    return mode == "wal";
}

// Opens the file that is there now with its table, in write-ahead log
// mode, and prepares the statement that stores a row. A file refused is
// not written to, its journal's mode included.
bool setup(LITEDB& d, const std::string& name, std::string& err)
{
    if (sqlite3_open_v2(name.c_str(), &d.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return fail(d.db, "the SQLite file cannot be opened", err);
    INTOSCHEMA found{};
    return sqlite3_busy_timeout(d.db, BUSY_MS) == SQLITE_OK && schemaof(d.db, found, err) &&
           found != INTOSCHEMA::REFUSE && walmode(d.db, err) && exec(d.db, CACHE, err) &&
           makeschema(d.db, err) && prepareinsert(d, err);
}
}  // namespace

LITEHANDLE liteopen(const std::string& path, std::string& err)
{
    LITEHANDLE d(new LITEDB, liteclose);
    if (path.empty())
        err = "no SQLite file is named";
    if (path.empty() || !makefile(filename(path), err) || !setup(*d, filename(path), err))
        d.reset();
    return d;
}

namespace {

// Binds one row's values to the statement: the masks as numbers, the times
// as text.
void bindrow(sqlite3_stmt* st, const INTOROW& r, const std::string& received, const std::string& imported)
{
    for (size_t i = 0; i < NOUT; ++i) {
        const auto at = static_cast<int>(i + 1);
        const std::string& v = r.row->values[i];
        if (intonumeric(i))
            sqlite3_bind_int64(st, at, intomask(v).value_or(0));
        else
            sqlite3_bind_text(st, at, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    }
    sqlite3_bind_text(st, static_cast<int>(INTO_RECEIVED + 1), received.data(),
                      static_cast<int>(received.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, static_cast<int>(INTO_IMPORTED + 1), imported.data(),
                      static_cast<int>(imported.size()), SQLITE_STATIC);
}

bool insertrows(LITEDB& d, std::span<const INTOROW> rows, std::vector<char>& isnew)
{
    const std::string imported = intonow();
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string received = intotime(rows[i].received);
        bindrow(d.insert, rows[i], received, imported);
        const int rc = sqlite3_step(d.insert);
        isnew[i] = rc == SQLITE_DONE && sqlite3_changes(d.db) > 0 ? 1 : 0;
        if (rc != SQLITE_DONE)
            return false;  // sqlite3_errmsg holds the fault until the reset
        sqlite3_reset(d.insert);
    }
    return true;
}

}  // namespace

bool litestore(LITEDB& d, std::span<const INTOROW> rows, std::vector<char>& isnew, std::string& err)
{
    if (sqlite3_exec(d.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(d.db, "the SQLite file cannot be written", err);
    if (!insertrows(d, rows, isnew) || sqlite3_exec(d.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(d.db, "the SQLite file did not store the rows", err);
        sqlite3_reset(d.insert);
        if (sqlite3_get_autocommit(d.db) == 0)
            sqlite3_exec(d.db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}
