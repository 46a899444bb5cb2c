/*
 * Sends records to either SQLite or PostgreSQL, and builds the SQL text, times and schema verdict
 * for storing them. The target's prefix picks the database when it is opened; the one handle then
 * set in INTO decides where each later store goes. Rows are checked before either database sees
 * them. Columns are known by number throughout: those of OUTCOLUMNS first, then the two the import
 * adds.
 */
#include "reader/into.h"

#include <charconv>
#include <ctime>

#include "reader/intodb.h"

// Exactly one of the two is set in an INTO that intoopen returns. The null deleters are never
// called, as an empty handle deletes nothing, and assigning an opened handle brings its own
// deleter along.
struct INTO {
    LITEHANDLE lite{nullptr, nullptr};
    PGHANDLE pg{nullptr, nullptr};
};

const char* intocolumn(size_t i)
{
    // The two added columns lie past the end of OUTCOLUMNS, so they are answered before it is
    // indexed.
    if (i == INTO_RECEIVED)
        return "received";
    if (i == INTO_IMPORTED)
        return "imported";
    return OUTCOLUMNS[i].name;
}

bool intonumeric(size_t i) { return i < NOUT && OUTCOLUMNS[i].kind == OUTKIND::MASK; }

std::string intocolumnlist(size_t first, size_t last)
{
    std::string out;
    for (size_t i = first; i <= last; ++i) {
        if (i > first)
            out += ", ";
        out += intocolumn(i);
    }
    return out;
}

std::string intocreate()
{
    std::string sql = "CREATE TABLE subscribers (";
    for (size_t i = 0; i < INTO_NCOLUMNS; ++i) {
        sql += i == 0 ? "" : ", ";
        sql += intocolumn(i);
        // The key on column 0 lets the table hold an id only once.
        sql += i == 0 ? " TEXT PRIMARY KEY" : intonumeric(i) ? " INTEGER" : " TEXT";
    }
    return sql + ")";
}

std::string intotime(int64_t seconds)
{
    const auto t = static_cast<time_t>(seconds);
    tm parts{};
    char text[64];
    // A year too large for tm makes gmtime_r fail, and the result is then empty. 0 gives
    // 1970-01-01T00:00:00Z.
    if (gmtime_r(&t, &parts) == nullptr || strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0)
        return "";
    return text;
}

std::string intonow() { return intotime(time(nullptr)); }

std::optional<int64_t> intomask(std::string_view value)
{
    int64_t n = 0;
    const char* end = value.data() + value.size();
    const auto [at, ec] = std::from_chars(value.data(), end, n);
    // The empty test comes first, since value[0] needs a character. from_chars would take a minus
    // sign, and stops quietly at the first non-digit: "12x" parses as 12 but leaves at short of
    // end. A number beyond int64_t sets ec.
    if (value.empty() || value[0] == '-' || ec != std::errc() || at != end)
        return std::nullopt;
    return n;
}

INTOSCHEMA intoschema(std::optional<long> version, bool tabled, std::string& err)
{
    // An absent version compares unequal, so it falls through to the tabled test.
    if (version == INTO_VERSION)
        return INTOSCHEMA::READY;
    if (version) {
        err = "the database holds the tables of version " + std::to_string(*version) +
              ", which this talvex-read does not know (it stores into version " +
              std::to_string(INTO_VERSION) + "); it is left as it is";
        return INTOSCHEMA::REFUSE;
    }
    if (tabled) {
        err = "the database has a table \"subscribers\" without the version talvex-read records with its "
              "tables; it is left as it is";
        return INTOSCHEMA::REFUSE;
    }
    return INTOSCHEMA::CREATE;
}

namespace {

void intofree(INTO* db) { std::default_delete<INTO>()(db); }

bool isuri(const std::string& target)
{
    return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

// A row the databases cannot take as it is: too many of them, a row
// missing, or a mask that is not a number.
bool checkrows(std::span<const INTOROW> rows, std::string& err)
{
    if (rows.size() > INTO_BATCH) {
        err = "more than " + std::to_string(INTO_BATCH) + " rows for one transaction";
        return false;
    }
    for (const INTOROW& r : rows) {
        if (r.row == nullptr) {
            err = "a row to store has no values";
            return false;
        }
        for (size_t i = 0; i < NOUT; ++i) {
            // A single bad mask refuses the whole batch.
            if (intonumeric(i) && !intomask(r.row->values[i])) {
                err = std::string("the record ") + r.row->values[0] + " has a " + intocolumn(i) +
                      " that is not a number";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

INTOHANDLE intoopen(const std::string& target, std::string& err)
{
    INTOHANDLE db(new INTO, intofree);
    // substr(7) drops "sqlite:", so "sqlite:a.db" opens a.db.
    if (isuri(target))
        db->pg = pgopen(target, err);
    else
        db->lite = liteopen(target.starts_with("sqlite:") ? target.substr(7) : target, err);
    if (!db->pg && !db->lite)
        db.reset();
    return db;
}

bool intostore(INTO& db, std::span<const INTOROW> rows, std::vector<char>& isnew, std::string& err)
{
    isnew.assign(rows.size(), 0);
    if (!checkrows(rows, err))
        return false;
    if (rows.empty())
        return true;
    const bool stored = db.pg ? pgstore(*db.pg, rows, isnew, err) : litestore(*db.lite, rows, isnew, err);
    // Entries may be marked before a transaction fails, so they are all cleared again.
    if (!stored)
        isnew.assign(rows.size(), 0);
    return stored;
}
