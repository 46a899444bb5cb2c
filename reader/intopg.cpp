// The import into PostgreSQL. A URI that holds a password is refused: the
// password would be seen in the list of processes and in the shell's
// history. Each batch is copied into a temporary table, then inserted from
// there in the order of the ids, so that two imports at the same time wait
// for each other's rows instead of locking each other out; the rows whose
// ids were there before are left as they are.
#include "reader/intodb.h"

#include <cctype>
#include <charconv>
#include <libpq-fe.h>
#include <unordered_map>

struct PGDB {
    PGconn* conn = nullptr;
    std::string target;  // as given, never repeated in a message
    std::string user;    // the name the server knows the connection by, never repeated either
};

namespace {

// The lock that the first imports into a database take while they make
// its tables; any number of the database's own, the same in every import.
constexpr int64_t SCHEMA_LOCK = 0x74616c766578;  // "talvex"

using RESULT = std::unique_ptr<PGresult, void (*)(PGresult*)>;

void pgclose(PGDB* d)
{
    PQfinish(d->conn);
    std::default_delete<PGDB>()(d);
}

bool namechar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// libpq's or the server's message on one line, with the target and the
// user's name (where it stands as a word) taken out.
std::string scrubbed(std::string msg, const PGDB& d)
{
    for (char& c : msg)
        c = c == '\n' || c == '\t' ? ' ' : c;
    for (size_t at = 0; !d.target.empty() && (at = msg.find(d.target, at)) != std::string::npos;)
        msg.replace(at, d.target.size(), "the URI");
    for (size_t at = 0; !d.user.empty() && (at = msg.find(d.user, at)) != std::string::npos;) {
        const size_t end = at + d.user.size();
        if ((at > 0 && namechar(msg[at - 1])) || (end < msg.size() && namechar(msg[end]))) {
            at = end;
            continue;
        }
        msg.replace(at, d.user.size(), "(the user)");
    }
    while (!msg.empty() && msg.back() == ' ')
        msg.pop_back();
    for (size_t at = msg.find("  "); at != std::string::npos; at = msg.find("  ", at))
        msg.erase(at, 1);
    return msg;
}

bool fail(const PGDB& d, const std::string& what, const char* why, std::string& err)
{
    err = what;
    err.append(": ").append(scrubbed(why, d));
    return false;
}

// Reads the URI: refused when it holds a password, and otherwise gives the
// user it names, if any. libpq's message on a URI it cannot read quotes the
// part it stopped at, which is left out.
bool readuri(const std::string& uri, std::string& user, std::string& err)
{
    char* why = nullptr;
    PQconninfoOption* opts = PQconninfoParse(uri.c_str(), &why);
    if (opts == nullptr) {
        const std::string msg = why == nullptr ? "out of memory" : why;
        PQfreemem(why);
        err = "the PostgreSQL URI cannot be read: " + msg.substr(0, msg.find(": \""));
        while (!err.empty() && (err.back() == '\n' || err.back() == ' '))
            err.pop_back();
        return false;
    }
    bool password = false;
    for (const PQconninfoOption* o = opts; o->keyword != nullptr; ++o) {
        password = password || (std::string_view(o->keyword) == "password" && o->val != nullptr);
        if (std::string_view(o->keyword) == "user" && o->val != nullptr)
            user = o->val;
    }
    PQconninfoFree(opts);
    if (password)
        err =
            "the PostgreSQL URI holds a password; give it in ~/.pgpass, in the file PGPASSFILE names, or in "
            "PGPASSWORD instead";
    return !password;
}

bool runok(PGDB& d, const char* sql, const char* what, std::string& err)
{
    const RESULT r(PQexec(d.conn, sql), PQclear);
    const ExecStatusType s = PQresultStatus(r.get());
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || fail(d, what, PQresultErrorMessage(r.get()), err);
}

// The first value of a query's first row; false when it fails.
bool firstof(PGDB& d, const char* sql, std::string& out, int& rows, std::string& err)
{
    const RESULT r(PQexec(d.conn, sql), PQclear);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        return fail(d, "the PostgreSQL database cannot be read", PQresultErrorMessage(r.get()), err);
    rows = PQntuples(r.get());
    out = rows > 0 && PQnfields(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : "";
    return true;
}

void rollback(PGDB& d)
{
    if (PQtransactionStatus(d.conn) != PQTRANS_IDLE)
        PQclear(PQexec(d.conn, "ROLLBACK"));
}

}  // namespace

namespace {

constexpr char NOTSTORED[] = "the PostgreSQL database did not store the rows";

// A schema's version as read; nothing when it is not a number.
std::optional<long> versionof(const std::string& text)
{
    long v = 0;
    const auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && at == text.data() + text.size() && !text.empty() ? std::optional<long>(v)
                                                                                 : std::nullopt;
}

// What the database holds, read while the schema's lock is held.
bool schemaof(PGDB& d, INTOSCHEMA& what, std::string& err)
{
    std::string versioned;
    std::string tabled;
    std::string version;
    int rows = 0;
    if (!firstof(d, "SELECT to_regclass('talvex_schema') IS NOT NULL", versioned, rows, err) ||
        !firstof(d, "SELECT to_regclass('subscribers') IS NOT NULL", tabled, rows, err))
        return false;
    std::optional<long> v;
    if (versioned == "t") {
        if (!firstof(d, "SELECT version FROM talvex_schema", version, rows, err))
            return false;
        v = versionof(version);
        if (rows != 1 || !v) {
            err = "the database's table \"talvex_schema\" does not hold one version; it is left as it is";
            return false;
        }
    }
    what = intoschema(v, tabled == "t", err);
    return what != INTOSCHEMA::REFUSE;
}

// Makes the tables and records their version unless they are there, under
// a lock that makes two imports that start at once do it one after the
// other; then the connection's own staging table.
bool makeschema(PGDB& d, std::string& err)
{
    const std::string lock = "SELECT pg_advisory_xact_lock(" + std::to_string(SCHEMA_LOCK) + ")";
    const std::string create = intocreate() + "; CREATE TABLE talvex_schema (version integer); " +
                               "INSERT INTO talvex_schema (version) VALUES (" + std::to_string(INTO_VERSION) +
                               ")";
    const char* what = "the PostgreSQL database cannot be prepared";
    INTOSCHEMA found{};
    const bool made =
        runok(d, "BEGIN", what, err) && runok(d, lock.c_str(), what, err) && schemaof(d, found, err) &&
        (found == INTOSCHEMA::READY || runok(d, create.c_str(), what, err)) && runok(d, "COMMIT", what, err);
    if (!made)
        rollback(d);
    return made &&
           runok(d, "CREATE TEMP TABLE talvex_staging (LIKE subscribers) ON COMMIT DELETE ROWS", what, err);
}

}  // namespace

PGHANDLE pgopen(const std::string& uri, std::string& err)
{
    PGHANDLE d(new PGDB, pgclose);
    d->target = uri;
    if (!readuri(uri, d->user, err)) {
        d.reset();
        return d;
    }
    d->conn = PQconnectdb(uri.c_str());
    if (d->user.empty() && PQuser(d->conn) != nullptr)
        d->user = PQuser(d->conn);
    if (PQstatus(d->conn) != CONNECTION_OK)
        fail(*d, "the PostgreSQL database cannot be reached", PQerrorMessage(d->conn), err);
    else if (PQsetClientEncoding(d->conn, "UTF8") != 0)
        fail(*d, "the PostgreSQL database does not take UTF-8", PQerrorMessage(d->conn), err);
    else if (makeschema(*d, err))
        return d;
    d.reset();
    return d;
}

namespace {

// Appends a value in COPY's text form; false when it holds a NUL, which
// PostgreSQL's text cannot.
bool copyvalue(std::string& out, std::string_view v)
{
    for (const char c : v) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\0':
            return false;
        default:
            out += c;
        }
    }
    return true;
}

// The rows in COPY's text form, every column but imported.
bool copytext(std::span<const INTOROW> rows, std::string& out, std::string& err)
{
    for (const INTOROW& r : rows) {
        for (size_t i = 0; i < NOUT; ++i) {
            if (!copyvalue(out, r.row->values[i])) {
                err = "the record " + r.row->values[0] + " holds a NUL character in its " + intocolumn(i) +
                      ", which PostgreSQL cannot store";
                return false;
            }
            out += '\t';
        }
        out += intotime(r.received);
        out += '\n';
    }
    return true;
}

bool copyrows(PGDB& d, const std::string& text, std::string& err)
{
    const std::string sql = "COPY talvex_staging (" + intocolumnlist(0, INTO_RECEIVED) + ") FROM STDIN";
    const RESULT start(PQexec(d.conn, sql.c_str()), PQclear);
    if (PQresultStatus(start.get()) != PGRES_COPY_IN)
        return fail(d, NOTSTORED, PQresultErrorMessage(start.get()), err);
    const bool sent = PQputCopyData(d.conn, text.data(), static_cast<int>(text.size())) == 1;
    if (PQputCopyEnd(d.conn, sent ? nullptr : "the rows were not sent") != 1)
        return fail(d, NOTSTORED, PQerrorMessage(d.conn), err);
    std::string why;
    for (RESULT r(PQgetResult(d.conn), PQclear); r; r.reset(PQgetResult(d.conn))) {
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK && why.empty())
            why = PQresultErrorMessage(r.get());
    }
    return why.empty() || fail(d, NOTSTORED, why.c_str(), err);
}

// Inserts the staged rows whose ids are not there yet, and marks them new:
// each id's first row only, when an id comes twice.
bool insertrows(PGDB& d, std::span<const INTOROW> rows, std::vector<char>& isnew, std::string& err)
{
    const std::string sql =
        "INSERT INTO subscribers (" + intocolumnlist(0, INTO_IMPORTED) + ") SELECT " +
        intocolumnlist(0, INTO_RECEIVED) +
        ", $1::text FROM talvex_staging ORDER BY id ON CONFLICT (id) DO NOTHING RETURNING id";
    const std::string now = intonow();
    const char* const params[] = {now.c_str()};
    const RESULT r(PQexecParams(d.conn, sql.c_str(), 1, nullptr, params, nullptr, nullptr, 0), PQclear);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        return fail(d, NOTSTORED, PQresultErrorMessage(r.get()), err);
    std::unordered_map<std::string_view, size_t> first;
    for (size_t i = rows.size(); i-- > 0;)
        first[rows[i].row->values[0]] = i;
    for (int t = 0; t < PQntuples(r.get()); ++t) {
        const auto at = first.find(PQgetvalue(r.get(), t, 0));
        if (at != first.end())
            isnew[at->second] = 1;
    }
    return true;
}

}  // namespace

bool pgstore(PGDB& d, std::span<const INTOROW> rows, std::vector<char>& isnew, std::string& err)
{
    std::string text;
    if (!copytext(rows, text, err))
        return false;
    if (runok(d, "BEGIN", NOTSTORED, err) && copyrows(d, text, err) && insertrows(d, rows, isnew, err) &&
        runok(d, "COMMIT", NOTSTORED, err))
        return true;
    rollback(d);
    return false;
}
