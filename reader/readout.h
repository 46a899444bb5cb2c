// The records read back, as the output shows them: the output's columns, one
// record's values in UTF-8, and those values as CSV rows or JSON lines.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "reader/readrecord.h"

// How much of the card number the output shows.
enum class CARDSHOW {
    LAST4,  // the last four characters, the rest as '*'; four or fewer as they are
    FULL,
};

// Whether a CSV value that a spreadsheet would take for a formula is kept
// from being one.
enum class FORMULAS {
    GUARD,  // a leading apostrophe
    KEEP,   // as it is, for a loader that wants exact values
};

enum class OUTKIND {
    ID,      // the hash of the file's bytes, lowercase hex
    NAME,    // the file's name as given, in UTF-8
    TEXT,    // an answer
    AMOUNT,  // the amount, without group separators
    MASK,    // a group's marked boxes as a decimal number
    LABELS,  // the labels of the same group's marked boxes, joined by ';'
};

// One column of the output: the CSV's header, the JSON's keys and the
// database's table all come from this list.
struct OUTCOLUMN {
    const char* name;
    OUTKIND kind;
    size_t column;  // the record's column it shows (not for ID and FILE)
};

namespace outcolumns_detail {
constexpr size_t count()
{
    size_t n = 2;  // id, file
    for (const COLUMN& c : RECORD_COLUMNS)
        n += c.name == nullptr ? 0 : c.kind == COLKIND::MASK ? 2 : 1;
    return n;
}
}  // namespace outcolumns_detail

constexpr size_t NOUT = outcolumns_detail::count();

constexpr std::array<OUTCOLUMN, NOUT> outcolumns()
{
    std::array<OUTCOLUMN, NOUT> out{};
    size_t n = 0;
    out[n++] = {"id", OUTKIND::ID, 0};
    out[n++] = {"file", OUTKIND::NAME, 0};
    for (size_t i = 0; i < RECORD_NCOLUMNS; ++i) {
        const COLUMN& c = RECORD_COLUMNS[i];
        if (c.name == nullptr)
            continue;
        const OUTKIND kind = c.kind == COLKIND::MASK     ? OUTKIND::MASK
                             : c.kind == COLKIND::AMOUNT ? OUTKIND::AMOUNT
                                                         : OUTKIND::TEXT;
        out[n++] = {c.name, kind, i};
        if (kind == OUTKIND::MASK)
            out[n++] = {c.boxes, OUTKIND::LABELS, i};
    }
    return out;
}

inline constexpr std::array<OUTCOLUMN, NOUT> OUTCOLUMNS = outcolumns();

// One record as the output shows it, every value in UTF-8 and exact: the
// control characters a value holds are kept, the card number is shown as
// asked, and a file name's bytes that are not UTF-8 are each U+FFFD.
struct OUTROW {
    std::array<std::string, NOUT> values;
};

// The card number as it is shown, still in code page 437.
std::string showncard(std::string_view card, CARDSHOW show);

// Fills row with the record read from the named file, whose bytes hash to
// id (lowercase hex). Returns false when the name holds bytes that are not
// UTF-8 (the row is filled all the same).
bool outrowof(const SUBRECORD& rec, std::string_view id, std::string_view file, CARDSHOW card, OUTROW& row);

// The header row of the CSV output, CR LF at the end.
void csvheader(std::string& out);

// One CSV row (CR LF at the end) appended to out. Control characters are
// shown as their control pictures (C1 ones as U+FFFD), and with
// FORMULAS::GUARD a value a spreadsheet would run gets a leading apostrophe.
void csvrow(std::string& out, const OUTROW& row, FORMULAS formulas);

// One JSON line (LF at the end) appended to out: the same keys in the same
// order as the CSV's columns, the masks as numbers and the labels as lists;
// every control character, C1 included, escaped as \u00XX.
void jsonline(std::string& out, const OUTROW& row);
