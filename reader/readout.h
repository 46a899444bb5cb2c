// The records read back, as CSV rows or JSON lines in UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "reader/readrecord.h"

// How much of the card number the output shows.
enum class CARDSHOW {
    LAST4,  // the last four characters, the rest as '*'; four or fewer as they are
    FULL,
};

// The card number as it is shown, still in code page 437.
std::string showncard(std::string_view card, CARDSHOW show);

// The header row of the CSV output: the file, then every answer column by
// name, CR LF at the end.
void csvheader(std::string& out);

// One CSV row for the record read from the named file, appended to out.
void csvrow(std::string& out, std::string_view file, const SUBRECORD& rec, CARDSHOW card);

// One JSON line (LF at the end) for the record read from the named file,
// appended to out: the same keys as the CSV columns, and for each mask the
// labels of its marked boxes.
void jsonline(std::string& out, std::string_view file, const SUBRECORD& rec, CARDSHOW card);
