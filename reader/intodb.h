// What the two databases of the import share (reader/into.cpp): the table's
// SQL made from OUTCOLUMNS, the schema's version and what an existing
// database's version means; and each database's own opening and storing
// (reader/intosqlite.cpp, reader/intopg.cpp), which intoopen and intostore
// choose between.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader/into.h"

// The version of the table this reader makes and stores into.
constexpr long INTO_VERSION = 1;

// The table's columns after the output's.
constexpr size_t INTO_RECEIVED = NOUT;  // INTOROW::received
// When the row's transaction committed: the time is taken once nothing is
// left to wait for, after the write lock is taken (SQLite) or the rows are
// staged (PostgreSQL); the rows go in and COMMIT follows at once.
constexpr size_t INTO_IMPORTED = NOUT + 1;
constexpr size_t INTO_NCOLUMNS = NOUT + 2;

// The name of the table's column i (0 to INTO_NCOLUMNS - 1).
const char* intocolumn(size_t i);
// Whether column i holds a number: the masks.
bool intonumeric(size_t i);

// "CREATE TABLE subscribers (id TEXT PRIMARY KEY, ..., imported TEXT)".
std::string intocreate();
// The columns from first to last (both included), joined by ", ".
std::string intocolumnlist(size_t first, size_t last);

// A time as the table holds it: YYYY-MM-DDTHH:MM:SSZ, in UTC.
std::string intotime(int64_t seconds);
// The time now, as the table holds it.
std::string intonow();

// A mask's value as a number; nothing when it is not a decimal number.
std::optional<int64_t> intomask(std::string_view value);

// What to do with a database as found: version is its schema's version
// (nothing when it has none), tabled whether it has the table.
enum class INTOSCHEMA {
    READY,   // of this version: store into it
    CREATE,  // empty of ours: make the table and the version
    REFUSE,  // of another version, or a table not made by this reader: err says which
};
INTOSCHEMA intoschema(std::optional<long> version, bool tabled, std::string& err);

// SQLite (reader/intosqlite.cpp): path is the file's.
struct LITEDB;
using LITEHANDLE = std::unique_ptr<LITEDB, void (*)(LITEDB*)>;
LITEHANDLE liteopen(const std::string& path, std::string& err);
bool litestore(LITEDB& db, std::span<const INTOROW> rows, std::vector<char>& isnew, std::string& err);

// PostgreSQL (reader/intopg.cpp): uri as given.
struct PGDB;
using PGHANDLE = std::unique_ptr<PGDB, void (*)(PGDB*)>;
PGHANDLE pgopen(const std::string& uri, std::string& err);
bool pgstore(PGDB& db, std::span<const INTOROW> rows, std::vector<char>& isnew, std::string& err);
