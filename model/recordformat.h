// The layout of the subscription record file.
//
// The record is the marker followed by the columns below, separated by
// single commas. The file holds the record cut by count alone into lines of
// LINE_WIDTH characters, each ending in CR LF, then the marker on a line of
// its own and one empty line. The writer builds the record from this table
// and talvex-read checks and reads it back by the same table.
#pragma once

#include <cstddef>
#include <string>

#include "model/answers.h"

constexpr char RECORD_MARKER[] = "**@@KOR DATA@@**";
constexpr char LINE_END[] = "\r\n";
constexpr size_t LINE_WIDTH = 65;
constexpr char COLUMN_SEP = ',';
constexpr char QUOTE = '"';
// The amount field groups its digits with this; the record stores the amount
// without it, since the column is unquoted.
constexpr char AMOUNT_GROUP = ',';
constexpr char DECIMAL_MARK = '.';

enum class COLKIND {
    BARE,    // a fixed text, unquoted
    QUOTED,  // an answer in double quotes, a quote inside it doubled; no slot gives ""
    AMOUNT,  // the amount, unquoted, without its group separators
    MASK,    // the sum of a group's marked boxes in decimal, the first box the lowest bit
};

constexpr int NO_SLOT = -1;

struct COLUMN {
    COLKIND kind;
    int slot;                   // the answer; for a mask the group's first box; NO_SLOT for none
    int count;                  // the boxes of a mask
    const char* text;           // a bare column's text
    const char* name;           // an answer's name where the record is read out; nullptr for none
    const char* const* labels;  // a mask's box labels, count of them
    const char* boxes;          // the name of a mask's list of marked boxes by label
};

constexpr COLUMN bare(const char* text)
{
    return {COLKIND::BARE, NO_SLOT, 0, text, nullptr, nullptr, nullptr};
}
constexpr COLUMN quoted() { return {COLKIND::QUOTED, NO_SLOT, 0, nullptr, nullptr, nullptr, nullptr}; }
constexpr COLUMN quoted(int slot, const char* name)
{
    return {COLKIND::QUOTED, slot, 0, nullptr, name, nullptr, nullptr};
}
constexpr COLUMN amount(int slot, const char* name)
{
    return {COLKIND::AMOUNT, slot, 0, nullptr, name, nullptr, nullptr};
}
constexpr COLUMN boxmask(int first, int count, const char* name, const char* const* labels, const char* boxes)
{
    return {COLKIND::MASK, first, count, nullptr, name, labels, boxes};
}

// The columns of the record, in order, with the names their answers go by
// when the record is read out. Last name comes before first name; the No
// box has no column.
// clang-format off
constexpr COLUMN RECORD_COLUMNS[] = {
    bare("0"),                                                                      // 1
    bare("1"),                                                                      // 2
    quoted(),                                                                       // 3
    quoted(),                                                                       // 4
    quoted(SLOT_LASTNAME, "last_name"),                                             // 5
    quoted(SLOT_FIRSTNAME, "first_name"),                                           // 6
    quoted(SLOT_TITLE, "job_title"),                                                // 7
    quoted(SLOT_COMPANY, "company"),                                                // 8
    quoted(SLOT_ADDRDETAIL, "address_details"),                                     // 9
    quoted(SLOT_ADDRESS, "address"),                                                // 10
    quoted(SLOT_CITY, "city"),                                                      // 11
    quoted(SLOT_STATE, "state"),                                                    // 12
    quoted(SLOT_ZIP, "zip"),                                                        // 13
    quoted(SLOT_ZIPEXT, "zip_ext"),                                                 // 14
    quoted(SLOT_COUNTRY, "country"),                                                // 15
    quoted(SLOT_WORKPHONE, "work_phone"),                                           // 16
    quoted(SLOT_HOMEPHONE, "home_phone"),                                           // 17
    quoted(),                                                                       // 18
    quoted(SLOT_DATE, "date"),                                                      // 19
    quoted(),                                                                       // 20
    quoted(),                                                                       // 21
    quoted(),                                                                       // 22
    quoted(),                                                                       // 23
    bare("B"),                                                                      // 24
    bare("A"),                                                                      // 25
    amount(SLOT_AMOUNT, "amount"),                                                  // 26
    quoted(),                                                                       // 27
    quoted(SLOT_VERIFY, "verification_code"),                                       // 28
    bare("M"),                                                                      // 29
    quoted(),                                                                       // 30
    quoted(SLOT_YES, "subscribe"),                                                  // 31
    quoted(SLOT_JOBLETTER, "title_letter"),                                         // 32
    quoted(SLOT_JOBOTHER, "title_other"),                                           // 33
    quoted(SLOT_INTEREST, "interest"),                                              // 34
    quoted(SLOT_REGISTERED, "registered"),                                          // 35
    quoted(SLOT_PURCHASES, "purchases"),                                            // 36
    quoted(SLOT_SYSTEMS, "systems"),                                                // 37
    boxmask(SLOT_HOSTBOX, HOSTBOXES, "host_mask", HOSTBOX_LABELS, "hosts"),         // 38
    boxmask(SLOT_PLATBOX, PLATBOXES, "platform_mask", PLATBOX_LABELS, "platforms"), // 39
    quoted(SLOT_CARD, "card_number"),                                               // 40
    quoted(SLOT_EXPIRY, "card_expiry"),                                             // 41
};
// clang-format on
constexpr size_t RECORD_NCOLUMNS = sizeof RECORD_COLUMNS / sizeof RECORD_COLUMNS[0];
static_assert(RECORD_NCOLUMNS == 41);

// The index of the column that holds an answer's slot (a mask's first box).
constexpr size_t columnof(int slot)
{
    size_t i = 0;
    while (i < RECORD_NCOLUMNS && RECORD_COLUMNS[i].slot != slot)
        ++i;
    return i;
}

// The largest value a mask column can hold: every box of its group marked.
constexpr unsigned long masklimit(const COLUMN& c) { return (1ul << c.count) - 1; }

// Files written before quotes were doubled and the amount lost its group
// separators hold an amount of 1,000 or more as two unquoted columns, the
// thousands and the rest, so they have one column more.
constexpr size_t OLDER_NCOLUMNS = RECORD_NCOLUMNS + 1;

constexpr size_t textlength(const char* s) { return std::char_traits<char>::length(s); }

constexpr size_t decimaldigits(unsigned long v)
{
    size_t n = 1;
    for (; v >= 10; v /= 10)
        ++n;
    return n;
}

// The longest record any answers can give: every slot holds ANSWER_MAX
// characters, every character of a quoted answer is a quote and so doubled,
// and every box of each mask is marked.
constexpr size_t longestrecord()
{
    size_t n = textlength(RECORD_MARKER) + (RECORD_NCOLUMNS - 1);  // the marker, the commas
    for (const COLUMN& c : RECORD_COLUMNS) {
        switch (c.kind) {
        case COLKIND::BARE:
            n += textlength(c.text);
            break;
        case COLKIND::QUOTED:
            n += 2 + (c.slot == NO_SLOT ? 0 : 2 * ANSWER_MAX);
            break;
        case COLKIND::AMOUNT:
            n += ANSWER_MAX;
            break;
        case COLKIND::MASK:
            n += decimaldigits(masklimit(c));
            break;
        }
    }
    return n;
}

// The file's text for a record of n characters: its lines with their line
// ends, the marker line and the empty line.
constexpr size_t outputlength(size_t n)
{
    const size_t lines = (n + LINE_WIDTH - 1) / LINE_WIDTH;
    return n + lines * textlength(LINE_END) + textlength(RECORD_MARKER) + 2 * textlength(LINE_END);
}
