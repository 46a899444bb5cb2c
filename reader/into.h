// Importing records into a database, each exactly once: SQLite through
// libsqlite3, PostgreSQL through libpq.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "reader/readout.h"

// The most rows one transaction holds.
constexpr size_t INTO_BATCH = 1000;

// A row to import: the record's values, and when the file was last changed.
struct INTOROW {
    const OUTROW* row = nullptr;
    int64_t received = 0;  // seconds since the epoch, UTC
};

struct INTO;
using INTOHANDLE = std::unique_ptr<INTO, void (*)(INTO*)>;

// Opens the database that target names: "postgresql://..." or
// "postgres://..." through libpq; "sqlite:PATH" or any other text, taken as
// the path of a SQLite file. The first use creates the table "subscribers"
// and records the schema's version; a database of another version is
// refused. A PostgreSQL URI that holds a password is refused. On failure
// returns an empty handle with a message in err (without the program's name
// or a line end) that never repeats the target.
INTOHANDLE intoopen(const std::string& target, std::string& err);

// Stores the rows (at most INTO_BATCH) in one transaction; a row whose id
// is stored already is left as it is. isnew gets one entry a row: 1 where
// the row was stored now, 0 where its id was there before. Returns false
// with a message in err when the transaction did not commit; then nothing
// of it is stored.
bool intostore(INTO& db, std::span<const INTOROW> rows, std::vector<char>& isnew, std::string& err);
