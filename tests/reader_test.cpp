// Reading record files back: the writer's records give the answers exactly,
// every damaged file is refused at the place of its fault, the older
// 42-column form is read with its amount joined, and the output shows the
// card number masked unless asked for whole, never a control character, and
// no formula a spreadsheet would run. File names are shown in UTF-8 and
// quoted in messages as ls quotes them; the values' checks warn.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/record.h"
#include "model/answers.h"
#include "reader/names.h"
#include "reader/readout.h"
#include "reader/readrecord.h"
#include "reader/valuecheck.h"
#include "tests/casetable.h"
#include "tests/recordtext.h"

namespace {

// The record of the shortest file (only the No box ticked), in one piece,
// and its two lines as the writer cuts them.
constexpr char SHORTEST[] =
    "**@@KOR DATA@@**0,1,\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
    "\"\",\"\",\"\",\"\",\"\",\"\",B,A,,\"\",\"\",M,\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",0,0,\"\",\"\"";
// The record is 129 characters long: 16 for the marker, then the 41 columns. Cut after 65 it gives
// one full line and a last line of 64, and the places expected in the tests below are counted from
// that cut.
const std::string LINE1 = std::string(SHORTEST).substr(0, 65);
const std::string LINE2 = std::string(SHORTEST).substr(65);

// The shortest record with column n (from 1) replaced; its values hold no
// commas, so the columns are split at every comma.
std::string withcolumn(int n, const std::string& text)
{
    const std::string r = SHORTEST;
    // The columns begin after the 16 characters of the marker, and each pass moves start past one
    // comma. For n = 26 it ends at offset 87, which is character 23 of the second line, since 87 -
    // 65 = 22 counted from 0.
    size_t start = 16;
    for (int i = 1; i < n; ++i)
        start = r.find(',', start) + 1;
    const size_t end = r.find(',', start);
    // Column 41 has no comma after it, so there the text runs to the end of the record and nothing
    // is put back behind it.
    return r.substr(0, start) + text + (end == std::string::npos ? "" : r.substr(end));
}

// ------------------------------------------------------------ round trip

struct ROUNDTRIP {
    const char* name;
    std::vector<std::pair<int, std::string>> answers;  // slot, value; all others empty
};

// As many characters as ANSWER_MAX allows. Quotes are the harder of the two, because each one is
// written twice in the record, which then needs about double the room.
const std::string FULL(ANSWER_MAX, 'W');
const std::string QUOTES(ANSWER_MAX, '"');

std::vector<ROUNDTRIP> roundtrips()
{
    // The order of this list matters: the boxes of "every box ticked" are added below through
    // cases[5], so a case put in before it means changing that index too. The YES box adds one
    // character to the 129 of the shortest record, and 130 is two lines of 65 with no short last
    // line.
    std::vector<ROUNDTRIP> cases = {
        {"empty", {}},
        {"quotes",
         {{SLOT_LASTNAME, "O\"Brien"},
          {SLOT_FIRSTNAME, "\""},
          {SLOT_TITLE, "\"\""},
          {SLOT_COMPANY, "\"Quoted\""},
          {SLOT_CITY, QUOTES},
          {SLOT_EXPIRY, "12\"\""}}},
        {"commas",
         {{SLOT_LASTNAME, "Smith, Jr."},
          {SLOT_ADDRESS, ","},
          {SLOT_CARD, ",,\",\","},
          {SLOT_AMOUNT, "1,500"}}},
        {"code page letters",
         {{SLOT_LASTNAME, "M\x81ller"},
          {SLOT_CITY, "Gen\x8A"},
          {SLOT_COMPANY, "\xC9\xCD\xBB \xE1\xE6\xEA \xFF\x80"}}},
        {"markers typed in",
         {{SLOT_LASTNAME, MARKER},
          {SLOT_FIRSTNAME, std::string(MARKER) + MARKER + MARKER + MARKER + MARKER},
          {SLOT_ADDRESS, "\",**@@KOR DATA@@**,\""},
          {SLOT_EXPIRY, MARKER}}},
        {"every box ticked", {}},
        {"boxes of both ends", {{SLOT_HOSTBOX, "X"}, {SLOT_HOSTBOX + 5, "X"}, {SLOT_PLATBOX + 7, "X"}}},
        {"the YES box: the record fills two lines exactly", {{SLOT_YES, "X"}}},
        {"a small amount with decimals", {{SLOT_AMOUNT, "-12.50"}}},
    };
    // The answers follow RECORD_COLUMNS, so a new quoted column that has a slot is covered without
    // a change here. Quoted columns with NO_SLOT hold a constant and are passed over.
    ROUNDTRIP full{"every answer at a slot's full width", {}};
    for (const COLUMN& c : RECORD_COLUMNS)
        if (c.kind == COLKIND::QUOTED && c.slot != NO_SLOT)
            full.answers.emplace_back(c.slot, FULL);
    // The amount's column has a kind of its own and is not among the quoted ones, so the loop
    // above leaves it out. Its comma is dropped on the way into the file.
    full.answers.emplace_back(SLOT_AMOUNT, "999,999");
    cases.push_back(full);
    // Each box is a slot of its own and the boxes of a group are neighbours, hence the sum of the
    // first slot and i. With all of them ticked, every bit that a mask can have is set.
    for (int i = 0; i < HOSTBOXES; ++i)
        cases[5].answers.emplace_back(SLOT_HOSTBOX + i, "X");
    for (int i = 0; i < PLATBOXES; ++i)
        cases[5].answers.emplace_back(SLOT_PLATBOX + i, "X");
    return cases;
}

// Makes a file from known answers, reads it back and compares every column with what was put in.
// What to expect is chosen by the column's kind from RECORD_COLUMNS, so the test follows the table
// and needs no list of its own.
TEST(ReadRecord, TheWritersFileGivesTheAnswersBack)
{
    forcases(roundtrips(), [](const ROUNDTRIP& tc) {
        static ANSWERS answers;
        // The array is static and still holds the answers of the case before, so it has to be
        // cleared before the new ones go in. Zero bytes make every slot an empty string.
        std::memset(answers, 0, sizeof answers);
        for (const auto& [slot, value] : tc.answers)
            std::strcpy(answers[slot], value.c_str());

        SUBRECORD rec;
        READERROR err;
        // ASSERT returns from the lambda, so the columns are not compared when the file was
        // refused.
        ASSERT_TRUE(readrecord(built(answers), rec, err))
            << err.line << ":" << err.column << ": " << err.what;
        // Even an amount typed as 1,500 gives the new form, because its comma is not in the file.
        EXPECT_FALSE(rec.older);
        for (size_t i = 0; i < RECORD_NCOLUMNS; ++i) {
            const COLUMN& c = RECORD_COLUMNS[i];
            // Counted from 1, as the reader's messages count the columns.
            SCOPED_TRACE(i + 1);
            switch (c.kind) {
            case COLKIND::BARE:
                EXPECT_EQ(rec.columns[i], c.text);
                break;
            case COLKIND::QUOTED:
                // The slot's text is compared as it was typed, so the reader must have undone the
                // doubled quotes and must not have been misled by a comma or a marker inside a
                // value.
                EXPECT_EQ(rec.columns[i], c.slot == NO_SLOT ? "" : answers[c.slot]);
                break;
            case COLKIND::AMOUNT: {
                std::string amount = answers[c.slot];
                // The answers keep the amount as typed, "1,500", while the record holds 1500, so
                // the comma goes before the two are compared.
                std::erase(amount, ',');
                EXPECT_EQ(rec.columns[i], amount);
                break;
            }
            case COLKIND::MASK: {
                // The mask is worked out again from the boxes, box b being worth 1 << b. The first
                // and the last host box give 1 + 32 = 33, and the last platform box gives 128.
                unsigned long m = 0;
                for (int b = 0; b < c.count; ++b)
                    if (answers[c.slot + b][0] == 'X')
                        m |= 1ul << b;
                EXPECT_EQ(rec.masks[i], m);
                // A mask is kept twice, as a number in masks and as decimal text in columns, and
                // the two have to agree.
                EXPECT_EQ(rec.columns[i], std::to_string(m));
                break;
            }
            }
        }
    });
}

// ------------------------------------------------------------ damaged files

struct DAMAGED {
    const char* name;
    std::string file;
    size_t line;
    // Line and column both count from 1, so an empty file is at fault at 1, 1. This column is a
    // character's place in the line; the number of the record's column stands in the message
    // instead.
    size_t column;
    const char* says;  // a part of the message
};

std::vector<DAMAGED> damaged()
{
    const std::string L1 = LINE1;
    const std::string L2 = LINE2;
    const std::string M = MARKER;
    return {
        {"an empty file", "", 1, 1, "a run ended before its answers were stored"},
        {"a first line of 64 characters", lines({L1.substr(0, 64), L1.substr(64) + L2, M, ""}), 1, 65,
         "the line has 64 characters"},
        {"a first line of 66 characters", lines({L1 + "\"", L2.substr(1), M, ""}), 1, 66, "longer than 65"},
        {"a last record line of 66 characters", lines({L1, L2 + ",\"\"", M, ""}), 2, 66, "longer than 65"},
        {"LF without CR after a record line", L1 + "\n" + lines({L2, M, ""}), 1, 66, "LF without CR"},
        {"LF without CR after the last record line", L1 + "\r\n" + L2 + "\n" + lines({M, ""}), 2, 65,
         "LF without CR"},
        {"LF without CR after the closing marker", lines({L1, L2}) + M + "\n\r\n", 3, 17, "LF without CR"},
        {"LF without CR for the empty line", lines({L1, L2, M}) + "\n", 4, 1, "LF without CR"},
        {"no line end at the end of the file", lines({L1, L2, M}) + "\r", 4, 2, "does not end in CR LF"},
        {"no opening marker", lines({L1.substr(16), L2, M, ""}), 1, 1, "does not begin with the marker"},
        {"the opening marker one character late", lines({" " + L1, L2, M, ""}), 1, 1,
         "does not begin with the marker"},
        {"no closing marker", lines({L1, L2, ""}), 3, 1,
         "closing marker line \"**@@KOR DATA@@**\" is missing"},
        {"the file ends with the record", lines({L1, L2}), 3, 1, "ends before the closing marker"},
        {"the closing marker out of place", lines({L1, L2, " " + M, ""}), 2, 65,
         "the line has 64 characters"},
        {"no empty line", lines({L1, L2, M}), 4, 1, "empty line after the closing marker is missing"},
        {"text in place of the empty line", lines({L1, L2, M, "x"}), 4, 1, "is not empty"},
        {"a byte after the empty line", lines({L1, L2, M, ""}) + "x", 5, 1, "after the final empty line"},
        {"a second empty line", lines({L1, L2, M, "", ""}), 5, 1, "after the final empty line"},
        {"40 columns", cut(std::string(SHORTEST).substr(0, 126)), 2, 62, "40 columns where 41"},
        {"42 columns", cut(std::string(SHORTEST) + ",\"\""), 3, 1, "42 columns where 41"},
        {"no columns", lines({M, M, ""}), 1, 17, "0 columns where 41"},
        {"column 1 not 0", cut(withcolumn(1, "X")), 1, 17, "column 1: not the constant 0"},
        {"column 24 not B", cut(withcolumn(24, "b")), 2, 19, "column 24: not the constant B"},
        {"column 29 quoted", cut(withcolumn(29, "\"M\"")), 2, 30, "column 29: not the constant M"},
        {"column 3 not empty", cut(withcolumn(3, "\"x\"")), 1, 21, "column 3: not the empty quoted constant"},
        {"column 27 unquoted", cut(withcolumn(27, "")), 2, 24, "column 27: not the empty quoted constant"},
        {"an answer column unquoted", cut(withcolumn(40, "1234")), 2, 60, "column 40: not quoted"},
        {"the amount quoted", cut(withcolumn(26, "\"15\"")), 2, 23, "column 26: the amount is quoted"},
        {"the host mask 64", cut(withcolumn(38, "64")), 2, 56, "column 38: the mask is out of range 0 to 63"},
        {"the platform mask 256", cut(withcolumn(39, "256")), 2, 58, "the mask is out of range 0 to 255"},
        {"a mask of many digits", cut(withcolumn(39, "99999999999999999999999")), 2, 58,
         "out of range 0 to 255"},
        {"a mask with a leading zero", cut(withcolumn(38, "07")), 2, 56,
         "column 38: a mask with leading zeros"},
        {"a mask that is no number", cut(withcolumn(39, "-1")), 2, 58, "column 39: not a decimal number"},
        {"an empty mask", cut(withcolumn(38, "")), 2, 56, "column 38: not a decimal number"},
        {"a quoted mask", cut(withcolumn(38, "\"0\"")), 2, 56, "column 38: not a decimal number"},
        {"an unterminated quote", cut(withcolumn(41, "\"12/94")), 2, 63,
         "column 41: the quoted value has no closing"},
        {"a quote that is not doubled", cut(withcolumn(5, "\"O\"Brien\"")), 1, 27,
         "column 5: a quote inside the quoted value is not doubled"},
        {"a quote in an unquoted column", cut(withcolumn(26, "1\"5")), 2, 23,
         "column 26: a quote inside an unquoted"},
        {"42 columns whose amount is not the older form", cut(withcolumn(26, "15,00")), 3, 3,
         "42 columns where 41"},
        {"42 columns with a quoted thousands part", cut(withcolumn(26, "1,\"500\"")), 3, 5,
         "42 columns where 41"},
        {"42 columns with four digits of thousands", cut(withcolumn(26, "1000,500")), 3, 6,
         "42 columns where 41"},
    };
}

TEST(ReadRecord, EachFaultIsRefusedAtItsPlace)
{
    // The expected places rest on a first line of 65 characters, so the cases are not run if the
    // record has become too short to fill one.
    ASSERT_EQ(LINE1.size(), 65u);
    forcases(damaged(), [](const DAMAGED& tc) {
        SUBRECORD rec;
        READERROR err;
        ASSERT_FALSE(readrecord(tc.file, rec, err));
        EXPECT_EQ(err.line, tc.line);
        EXPECT_EQ(err.column, tc.column);
        // Only a part of the message is looked for, so the words around it may change, while the
        // place above must match exactly. The whole message is printed when the part is not found.
        EXPECT_NE(err.what.find(tc.says), std::string::npos) << err.what;
    });
}

// A record that is a whole number of lines puts its closing quote at column
// 65, so a fault just past its end is at column 66 of its last line.
TEST(ReadRecord, TooFewColumnsInAFullLastLinePointPastIt)
{
    // The first 124 characters end with the comma after column 39. Six more for the quoted 1234
    // make 130, which is 65 twice, and column 41 is gone.
    const std::string r = std::string(SHORTEST).substr(0, 124) + "\"1234\"";  // 40 columns
    ASSERT_EQ(r.size(), 130u);
    SUBRECORD rec;
    READERROR err;
    ASSERT_FALSE(readrecord(cut(r), rec, err));
    EXPECT_EQ(err.line, 2u);
    EXPECT_EQ(err.column, 66u);
    EXPECT_NE(err.what.find("40 columns"), std::string::npos) << err.what;
}

// What a message says of a damaged column is the format's own constants,
// never what the file holds: a forged value cannot reach the terminal the
// message is read on, nor a mask's digits the log.
TEST(ReadRecord, AMessageNeverQuotesTheFilesValue)
{
    // The column as the file holds it, and the whole message.
    const CASE<std::string, const char*> cases[] = {
        {.in = cut(withcolumn(39, "256")), .want = "column 39: the mask is out of range 0 to 255"},
        {.in = cut(withcolumn(38, "99999999999999999999999")),
         .want = "column 38: the mask is out of range 0 to 63"},
        {.in = cut(withcolumn(38, "\x1B[2J")), .want = "column 38: not a decimal number"},
        {.in = cut(withcolumn(1, "\x1B]0;PWNED\x07")), .want = "column 1: not the constant 0"},
        {.in = cut(withcolumn(3, "\"\x1B[31m\"")), .want = "column 3: not the empty quoted constant \"\""},
        {.in = cut(withcolumn(26, "\"\x1B[2J\"")), .want = "column 26: the amount is quoted"},
        {.in = cut(withcolumn(40, "\x1B[2J")), .want = "column 40: not quoted"},
    };
    // The whole message is compared here, not a part of it as above, because a byte taken from the
    // file could stand anywhere in it. The numbers that do appear, such as 0 to 255, are the
    // limits of the column and not its value.
    forcases(cases, [](const auto& tc) {
        SUBRECORD rec;
        READERROR err;
        ASSERT_FALSE(readrecord(tc.in, rec, err));
        EXPECT_EQ(err.what, tc.want);
    });
}

// ------------------------------------------------------------ the older form

// A file of the older form: the amount's group separator as a bare comma.
std::string older(const std::string& amount, const std::string& stored)
{
    // The amount is given twice, as typed and as the writer's record holds it: "1,500" and "1500".
    // The file is first made in the new form, and then the amount alone is put back with its
    // comma, which turns 41 columns into 42.
    static ANSWERS answers;
    std::memset(answers, 0, sizeof answers);
    std::strcpy(answers[SLOT_AMOUNT], amount.c_str());
    // Columns after the amount are filled in, so that a reader which did not join the two halves
    // would show them one place off.
    std::strcpy(answers[SLOT_VERIFY], "Maiden");
    std::strcpy(answers[SLOT_EXPIRY], "12/94");
    std::strcpy(answers[SLOT_PLATBOX + 1], "X");
    std::string r = recordof(built(answers));
    // B and A are the constants of columns 24 and 25, right before the amount, so this text finds
    // the amount's column and not the same digits elsewhere. For 1,500 it looks for "B,A,1500,"
    // and "B,A,1,500," takes its place.
    const std::string now = "B,A," + stored + ",";
    const size_t at = r.find(now);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The same
    // holds for the helpers further down.
    EXPECT_NE(at, std::string::npos);
    // The comma makes the record one character longer and moves what follows it, so the record is
    // cut into lines only after the replacement.
    return cut(r.replace(at, now.size(), "B,A," + amount + ","));
}

TEST(ReadRecord, TheOlderFormsAmountIsJoinedWithoutItsSeparator)
{
    // The amount as the older form has it, and as it is read.
    // clang-format off
    const CASE<const char*, const char*> cases[] = {
        {.in = "1,500", .want = "1500"},
        {.in = "999,999", .want = "999999"},
        {.in = "-1,234", .want = "-1234"},
        {.in = "1,500.25", .want = "1500.25"},
        {.in = "2,000.", .want = "2000."},
    };
    // clang-format on
    forcases(cases, [](const auto& tc) {
        SUBRECORD rec;
        READERROR err;
        ASSERT_TRUE(readrecord(older(tc.in, tc.want), rec, err))
            << err.line << ":" << err.column << ": " << err.what;
        EXPECT_TRUE(rec.older);
        EXPECT_EQ(rec.columns[columnof(SLOT_AMOUNT)], tc.want);
        // The columns after the amount are in their places.
        EXPECT_EQ(rec.columns[columnof(SLOT_AMOUNT) + 1], "");
        EXPECT_EQ(rec.columns[columnof(SLOT_VERIFY)], "Maiden");
        // The index counts from 0, so this is the constant of column 29.
        EXPECT_EQ(rec.columns[28], "M");
        // Platform box 1 is the only one ticked, and its bit is 1 << 1 = 2.
        EXPECT_EQ(rec.masks[columnof(SLOT_PLATBOX)], 2u);
        EXPECT_EQ(rec.columns[columnof(SLOT_EXPIRY)], "12/94");
    });
}

TEST(ReadRecord, AFortyOneColumnFileIsOfTheNewForm)
{
    // An amount without a separator adds no comma, so the record keeps its 41 columns and older
    // stays false.
    SUBRECORD rec;
    READERROR err;
    ASSERT_TRUE(readrecord(cut(withcolumn(26, "999")), rec, err)) << err.what;
    EXPECT_FALSE(rec.older);
    EXPECT_EQ(rec.columns[columnof(SLOT_AMOUNT)], "999");
}

// ------------------------------------------------------------ output

SUBRECORD readback(const std::vector<std::pair<int, std::string>>& values)
{
    // The values pass through a file and the reader, so the output tests work on a record as
    // readrecord() gives it and not on one filled in by hand. Slots that are not named are empty.
    // A value has to fit its slot, since strcpy copies up to the NUL without a limit.
    static ANSWERS answers;
    std::memset(answers, 0, sizeof answers);
    for (const auto& [slot, value] : values)
        std::strcpy(answers[slot], value.c_str());
    SUBRECORD rec;
    READERROR err;
    EXPECT_TRUE(readrecord(built(answers), rec, err)) << err.what;
    return rec;
}

OUTROW rowof(const SUBRECORD& rec, std::string_view file = "a.sub", CARDSHOW card = CARDSHOW::LAST4)
{
    OUTROW row;
    // True means that the file name was valid UTF-8, so this helper suits only such names. The
    // test with other names calls outrowof() itself and checks what it returns.
    EXPECT_TRUE(outrowof(rec, "0123abcd", file, card, row));
    return row;
}

std::string csvof(const OUTROW& row, FORMULAS formulas = FORMULAS::GUARD)
{
    std::string csv;
    csvrow(csv, row, formulas);
    return csv;
}

std::string jsonof(const OUTROW& row)
{
    std::string json;
    jsonline(json, row);
    return json;
}

// The place of an output column by its name.
size_t outat(std::string_view name)
{
    for (size_t k = 0; k < NOUT; ++k)
        if (OUTCOLUMNS[k].name == name)
            return k;
    // A misspelt name fails the test, and the 0 returned after it is still a valid index, so the
    // caller can go on reading the row.
    ADD_FAILURE() << "no output column " << name;
    return 0;
}

// The codes of the text's C0 control characters and DELs, but for the line
// end given.
std::string controlsin(std::string_view text, std::string_view end)
{
    // Collects the codes as decimal text, so an ESC and a BEL would come back as "27 7 " and be
    // readable in the failure; an empty string means that none was found.
    std::string found;
    // The line end is itself made of control characters, so it is checked and taken off before the
    // search.
    EXPECT_TRUE(text.ends_with(end)) << text;
    text.remove_suffix(end.size());
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
    // would count as below 32.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            found += std::to_string(static_cast<int>(c)) + " ";
    return found;
}

// The control pictures (U+2400 + the code) and U+FFFD in UTF-8.
#define PIC_ESC "\xE2\x90\x9B"
// Macros and not constants, so that they join the string literals beside them. BEL is code 7, so
// its picture is U+2407, in UTF-8 E2 90 87.
#define PIC_BEL "\xE2\x90\x87"
#define PIC_TAB "\xE2\x90\x89"
#define PIC_CR "\xE2\x90\x8D"
#define FFFD "\xEF\xBF\xBD"

// Every character but the last four becomes a star, spaces included: the 19 characters of the
// spaced number give 15 stars and 1111. A number of four characters or fewer is shown as it is,
// and CARDSHOW::FULL changes nothing.
TEST(ShownCard, MaskedToItsLastFourOrWhole)
{
    // The card number, and what is shown of it masked.
    const CASE<const char*, const char*> cases[] = {
        {.in = "", .want = ""},
        {.in = "123", .want = "123"},
        {.in = "1234", .want = "1234"},
        {.in = "12345", .want = "*2345"},
        {.in = "4111 1111 1111 1111", .want = "***************1111"},
    };
    forcases(cases, [](const auto& tc) {
        EXPECT_EQ(showncard(tc.in, CARDSHOW::LAST4), tc.want);
        EXPECT_EQ(showncard(tc.in, CARDSHOW::FULL), tc.in);
    });
}

TEST(ReaderOutput, TheColumnsAreTheIdTheFileAndTheAnswersWithEachMasksLabels)
{
    std::string header;
    csvheader(header);
    // The header is compared in full, so a renamed or moved column fails here. Each mask gives two
    // columns, its number and then the labels of its ticked boxes, while the record's constant
    // columns have none.
    EXPECT_EQ(header, "id,file,last_name,first_name,job_title,company,address_details,address,city,state,zip,"
                      "zip_ext,country,work_phone,home_phone,date,amount,verification_code,subscribe,"
                      "title_letter,title_other,interest,registered,purchases,systems,host_mask,hosts,"
                      "platform_mask,platforms,card_number,card_expiry\r\n");
    EXPECT_EQ(OUTCOLUMNS[outat("amount")].kind, OUTKIND::AMOUNT);
    EXPECT_EQ(OUTCOLUMNS[outat("hosts")].kind, OUTKIND::LABELS);
    // An output column keeps the index of the record column it is filled from, counted from 0 as
    // columnof() gives it.
    EXPECT_EQ(OUTCOLUMNS[outat("platform_mask")].column, columnof(SLOT_PLATBOX));
}

TEST(ReaderOutput, EveryOutputMasksTheCardUnlessAskedForWhole)
{
    const SUBRECORD rec = readback({{SLOT_CARD, "4111111111111111"}, {SLOT_EXPIRY, "12/94"}});
    for (const CARDSHOW show : {CARDSHOW::LAST4, CARDSHOW::FULL}) {
        const std::string card = show == CARDSHOW::FULL ? "4111111111111111" : "************1111";
        const OUTROW row = rowof(rec, "a.sub", show);
        const std::string csv = csvof(row);
        // The card number and its expiry date are the last two columns, so the end of the row
        // shows both, together with the line end.
        EXPECT_TRUE(csv.ends_with("," + card + ",12/94\r\n")) << csv;
        const std::string json = jsonof(row);
        EXPECT_NE(json.find("\"card_number\":\"" + card + "\",\"card_expiry\":\"12/94\""), std::string::npos)
            << json;
        // The run 41111 is in the whole number but not in the masked one, where a star stands
        // before 1111. Masked, neither output may hold it; shown whole, the first hit in the
        // joined text has to be the one in the CSV row, which comes first.
        EXPECT_EQ((csv + json).find("41111"), show == CARDSHOW::FULL ? csv.find("41111") : std::string::npos);
    }
}

TEST(ReaderOutput, CsvIsOneRowOfTheColumnsInUtf8)
{
    const SUBRECORD rec = readback({{SLOT_LASTNAME, "O\"Brien, Jr."},
                                    {SLOT_FIRSTNAME, "J\x81rgen"},
                                    {SLOT_CITY, "\x01\x1F\x7F"},
                                    {SLOT_AMOUNT, "1,500"},
                                    {SLOT_YES, "X"},
                                    {SLOT_HOSTBOX + 1, "X"},
                                    {SLOT_HOSTBOX + 2, "X"},
                                    {SLOT_PLATBOX + 7, "X"}});
    // Quotes stand only where they are needed: around the file name for its comma, and around the
    // last name, whose own quote is doubled. The byte 0x81 becomes U+00FC, and the control
    // characters 1, 31 and 127 become U+2401, U+241F and U+2421. Host boxes 1 and 2 give 2 + 4 =
    // 6, and their labels share one value, joined by a semicolon.
    EXPECT_EQ(csvof(rowof(rec, "dir/a,b.sub")),
              "0123abcd,\"dir/a,b.sub\",\"O\"\"Brien, Jr.\",J\xC3\xBCrgen,,,,,"
              "\xE2\x90\x81\xE2\x90\x9F\xE2\x90\xA1,,,,,,,,1500,,X,,,,,,,"
              "6,AS/400;Other mini or midrange,128,AS/400,,\r\n");
}

TEST(ReaderOutput, JsonHasTheSameKeysTheMasksAsNumbersAndTheTickedBoxesByLabel)
{
    const SUBRECORD rec = readback({{SLOT_LASTNAME, "O\"Brien\\"},
                                    {SLOT_FIRSTNAME, "\xE1\xC9"},
                                    {SLOT_CITY, "\x01\x1F\x7F\t"},
                                    {SLOT_AMOUNT, "-12.50"},
                                    {SLOT_HOSTBOX, "X"},
                                    {SLOT_HOSTBOX + 5, "X"},
                                    {SLOT_PLATBOX + 1, "X"},
                                    {SLOT_PLATBOX + 7, "X"}});
    EXPECT_EQ(jsonof(rowof(rec, "-")),
              "{\"id\":\"0123abcd\",\"file\":\"-\",\"last_name\":\"O\\\"Brien\\\\\","
              "\"first_name\":\"\xC3\x9F\xE2\x95\x94\",\"job_title\":\"\",\"company\":\"\","
              "\"address_details\":\"\",\"address\":\"\",\"city\":\"\\u0001\\u001f\\u007f\\u0009\","
              "\"state\":\"\",\"zip\":\"\",\"zip_ext\":\"\",\"country\":\"\",\"work_phone\":\"\","
              "\"home_phone\":\"\",\"date\":\"\",\"amount\":\"-12.50\",\"verification_code\":\"\","
              "\"subscribe\":\"\",\"title_letter\":\"\",\"title_other\":\"\",\"interest\":\"\","
              "\"registered\":\"\",\"purchases\":\"\",\"systems\":\"\",\"host_mask\":33,"
              "\"hosts\":[\"Mainframe\",\"No networks, mainframes, or minis\"],\"platform_mask\":130,"
              "\"platforms\":[\"DOS\",\"AS/400\"],\"card_number\":\"\",\"card_expiry\":\"\"}\n");
    // With no box ticked the keys stay, with 0 and an empty array, so a program that reads the
    // lines need not expect a missing key.
    const std::string none = jsonof(rowof(readback({})));
    EXPECT_NE(none.find("\"host_mask\":0,\"hosts\":[],\"platform_mask\":0,\"platforms\":[],"),
              std::string::npos)
        << none;
}

// Values a file can hold though no one can type them: terminal sequences
// that set the window's title, clear the screen and colour the text.
TEST(ReaderOutput, ForgedTerminalSequencesReachNeitherTheTerminalNorTheRowsFraming)
{
    // The address holds a bare CR because, written raw, it could pass for the end of a CSV row.
    const SUBRECORD rec = readback({{SLOT_LASTNAME, "\x1B]0;PWNED\x07"},
                                    {SLOT_COMPANY, "\x1B[2J"},
                                    {SLOT_ADDRESS, "a\rb"},
                                    {SLOT_CITY, "\x1B[31mred"}});
    const OUTROW row = rowof(rec);
    EXPECT_EQ(row.values[outat("last_name")], "\x1B]0;PWNED\x07");  // the row keeps them exact

    const std::string csv = csvof(row);
    EXPECT_EQ(controlsin(csv, "\r\n"), "");
    // Between the last name and the company lie the first name and the job title, both empty,
    // hence three commas in a row.
    EXPECT_NE(csv.find("," PIC_ESC "]0;PWNED" PIC_BEL ",,," PIC_ESC "[2J,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",a" PIC_CR "b," PIC_ESC "[31mred,"), std::string::npos) << csv;
    // FORMULAS::KEEP drops the guard against formulas but not the replacement of control
    // characters.
    EXPECT_EQ(controlsin(csvof(row, FORMULAS::KEEP), "\r\n"), "");

    // JSON writes the character's code as an escape, so whoever parses the line gets the exact
    // character back. That is not so in the CSV row, where a picture has taken its place.
    const std::string json = jsonof(row);
    EXPECT_EQ(controlsin(json, "\n"), "");
    EXPECT_NE(json.find("\"last_name\":\"\\u001b]0;PWNED\\u0007\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"company\":\"\\u001b[2J\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"address\":\"a\\u000db\",\"city\":\"\\u001b[31mred\""), std::string::npos) << json;
}

struct GUARDCASE {
    const char* name;
    const char* column;  // the output column the value is in
    std::string value;
    std::string guarded;  // the CSV value with FORMULAS::GUARD
    std::string kept;     // with FORMULAS::KEEP
};

TEST(ReaderOutput, AValueASpreadsheetWouldRunIsGuardedUnlessKept)
{
    // A value that starts with =, +, -, @, a tab or a CR gets an apostrophe in front. The raw
    // value decides this: a leading tab is written as its picture and is guarded all the same. The
    // apostrophe goes inside the CSV quotes, as in "'=1,2". An amount that is a plain number, such
    // as -12.5, is left alone, because the apostrophe would make it text; the id is left alone
    // too.
    const GUARDCASE cases[] = {
        {"a formula", "company", "=1+2", "'=1+2", "=1+2"},
        {"a function", "last_name", "@SUM(A1:A9)", "'@SUM(A1:A9)", "@SUM(A1:A9)"},
        {"a command", "city", "-2+3+CMD|' /C CALC'!A0", "'-2+3+CMD|' /C CALC'!A0", "-2+3+CMD|' /C CALC'!A0"},
        {"a plus", "zip", "+1", "'+1", "+1"},
        {"a tab first", "address", "\tx", "'" PIC_TAB "x", PIC_TAB "x"},
        {"a CR first", "address", "\rx", "'" PIC_CR "x", PIC_CR "x"},
        {"a formula with a comma, quoted", "company", "=1,2", "\"'=1,2\"", "\"=1,2\""},
        {"an equals sign later", "company", "a=1", "a=1", "a=1"},
        {"a file name", "file", "=cmd.sub", "'=cmd.sub", "=cmd.sub"},
        {"a negative amount is a number", "amount", "-12.5", "-12.5", "-12.5"},
        {"an amount that is not a plain number", "amount", "-1-2", "'-1-2", "-1-2"},
        {"an amount with a plus", "amount", "+5", "'+5", "+5"},
        {"the id is never guarded", "id", "-1", "-1", "-1"},
    };
    forcases(cases, [](const GUARDCASE& tc) {
        const size_t k = outat(tc.column);
        OUTROW row;
        // The row is filled by hand, because a record could not put every one of these values in
        // place: the id and the file name do not come from it.
        row.values[k] = tc.value;
        // Builds the whole row around one value, with k commas before it and NOUT - 1 - k after
        // it, as the other values are empty. The company is at index 5 of 31 columns, so it has 5
        // commas before it and 25 after.
        const auto line = [k](const std::string& v) {
            return std::string(k, ',') + v + std::string(NOUT - 1 - k, ',') + "\r\n";
        };
        EXPECT_EQ(csvof(row, FORMULAS::GUARD), line(tc.guarded));
        EXPECT_EQ(csvof(row, FORMULAS::KEEP), line(tc.kept));
    });
}

TEST(ReaderOutput, TheAmountAndTheFileNameAreGuardedAsTheRecordHoldsThem)
{
    // Unlike the cases above, these values come through a file and outrowof(), so the row must
    // still hold them without an apostrophe for KEEP to give them back unchanged. The two zeros in
    // the expected rows are the masks.
    const OUTROW row = rowof(readback({{SLOT_AMOUNT, "-1-2"}, {SLOT_LASTNAME, "=1+2"}}), "@x.sub");
    EXPECT_EQ(csvof(row), "0123abcd,'@x.sub,'=1+2,,,,,,,,,,,,,,'-1-2,,,,,,,,,0,,0,,,\r\n");
    EXPECT_EQ(csvof(row, FORMULAS::KEEP), "0123abcd,@x.sub,=1+2,,,,,,,,,,,,,,-1-2,,,,,,,,,0,,0,,,\r\n");
}

// A file name is bytes: those that are not UTF-8 are U+FFFD, and a C1
// control character, valid UTF-8 as it is, is no more shown than a C0 one.
TEST(ReaderOutput, AFileNameIsShownInValidUtf8WithoutControlCharacters)
{
    struct NAMECASE {
        const char* name;
        std::string file;
        // What outrowof() returns: whether the name was valid UTF-8. The row is filled in either
        // case, and its name is checked in both outputs.
        bool utf8;
        std::string csv;   // the file's CSV value
        std::string json;  // its JSON string, quotes left out
    };
    // U+0085 is the valid pair C2 85, so utf8 is true, and yet the CSV value has U+FFFD in its
    // place. The cases take both sides of the limit: C2 9F is still replaced, C2 A0 passes
    // through. The literal is split after \x85 because the b would be read as one more hex digit.
    const NAMECASE cases[] = {
        {"not UTF-8", "\xFF\xFE.sub", false, FFFD FFFD ".sub", FFFD FFFD ".sub"},
        {"a C1 control",
         "a\xC2\x85"
         "b.sub",
         true, "a" FFFD "b.sub", "a\\u0085b.sub"},
        {"the last C1 control", "\xC2\x9F", true, FFFD, "\\u009f"},
        {"an escape", "\x1B[2J.sub", true, PIC_ESC "[2J.sub", "\\u001b[2J.sub"},
        {"a letter beyond ASCII", "caf\xC3\xA9.sub", true, "caf\xC3\xA9.sub", "caf\xC3\xA9.sub"},
        {"the first character after C1", "\xC2\xA0", true, "\xC2\xA0", "\xC2\xA0"},
    };
    forcases(cases, [](const NAMECASE& tc) {
        OUTROW row;
        EXPECT_EQ(outrowof(readback({}), "", tc.file, CARDSHOW::LAST4, row), tc.utf8);
        // The id is empty here, so the row starts with the comma that stands before the file name.
        EXPECT_TRUE(csvof(row).starts_with("," + tc.csv + ",")) << csvof(row);
        EXPECT_TRUE(jsonof(row).starts_with("{\"id\":\"\",\"file\":\"" + tc.json + "\",")) << jsonof(row);
    });
}

// Every byte an answer can hold, through the code page, gives valid UTF-8
// in both outputs.
TEST(ReaderOutput, EveryCodePageByteGivesValidUtf8)
{
    // NUL is left out because it would end the answer, and LF because inside a record it would
    // read as a line end without its CR. The other 254 bytes are shared among three answers, as
    // 80, 80 and 94.
    std::string all;
    for (int b = 1; b < 256; ++b)
        if (b != '\n')
            all += static_cast<char>(b);
    const SUBRECORD rec = readback({{SLOT_LASTNAME, all.substr(0, 80)},
                                    {SLOT_FIRSTNAME, all.substr(80, 80)},
                                    {SLOT_COMPANY, all.substr(160)}});
    const OUTROW row = rowof(rec);
    for (const std::string& out : {csvof(row), csvof(row, FORMULAS::KEEP), jsonof(row)}) {
        // utf8name() serves as the check, since it returns true only when the text it copies is
        // valid UTF-8 throughout. The copy itself is not looked at.
        std::string copy;
        EXPECT_TRUE(utf8name(copy, out));
    }
}

// ------------------------------------------------------------ file names

TEST(Utf8Name, EachByteThatIsNotUtf8IsTheReplacementCharacter)
{
    // clang-format off
    const CASE<std::string, std::pair<std::string, bool>> cases[] = {
        {"ASCII", "a.sub", {"a.sub", true}},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true}},
        {"the highest code point", "\xF4\x8F\xBF\xBF", {"\xF4\x8F\xBF\xBF", true}},
        {"a C1 control is UTF-8", "\xC2\x85", {"\xC2\x85", true}},
        {"bytes of no sequence", "\xFF\xFE", {FFFD FFFD, false}},
        {"a stray continuation byte", "a\x80" "b", {"a" FFFD "b", false}},
        {"an overlong slash", "\xC0\xAF", {FFFD FFFD, false}},
        {"an overlong of three bytes", "\xE0\x80\xAF", {FFFD FFFD FFFD, false}},
        {"a surrogate", "\xED\xA0\x80", {FFFD FFFD FFFD, false}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {FFFD FFFD FFFD FFFD, false}},
        {"cut short at the end", "a\xE2\x82", {"a" FFFD FFFD, false}},
        {"cut short before ASCII", "\xE2\x82" "a", {FFFD FFFD "a", false}},
    };
    // clang-format on
    forcases(cases, [](const auto& tc) {
        // The x shows that utf8name() appends to what the string already holds; substr(1) takes it
        // off again. Bad bytes are replaced one by one, so the two bytes E2 82 of a sequence cut
        // short give two U+FFFD and not one.
        std::string out = "x";
        const bool valid = utf8name(out, tc.in);
        EXPECT_EQ(std::make_pair(out.substr(1), valid), tc.want);
    });
}

// The name as GNU ls 9.1 writes it with --quoting-style=shell-escape in
// C.UTF-8: each expectation is what ls wrote for a file of that name.
TEST(MessageName, QuotedAsLsQuotesItWhenItHoldsAControlCharacterASpaceOrNoUtf8)
{
    // clang-format off
    const CASE<std::string, std::string> cases[] = {
        {"plain", "plain.sub", "plain.sub"},
        {"a letter beyond ASCII", "caf\xC3\xA9.sub", "caf\xC3\xA9.sub"},
        {"a quote alone is left", "it's", "it's"},
        {"shell characters alone are left", "a*b$c", "a*b$c"},
        {"a space", "a b", "'a b'"},
        {"a leading space", " lead", "' lead'"},
        {"a space and a letter beyond ASCII", "caf\xC3\xA9 x", "'caf\xC3\xA9 x'"},
        {"a quote and a space", "it's x", "\"it's x\""},
        {"a quote, a space and a dollar", "x'y$ z", "'x'\\''y$ z'"},
        {"a quote and a space before a hash", "it's #x", "'it'\\''s #x'"},
        {"the title sequence", "a\x1B]0;PWNED\x07" "b", "'a'$'\\033'']0;PWNED'$'\\a''b'"},
        {"the clear sequence", "\x1B[2J", "''$'\\033''[2J'"},
        {"a tab", "tab\there", "'tab'$'\\t''here'"},
        {"a line feed", "nl\nx", "'nl'$'\\n''x'"},
        {"a carriage return", "cr\rx", "'cr'$'\\r''x'"},
        {"backspace, vertical tab and form feed", "a\b\v\f", "'a'$'\\b\\v\\f'"},
        {"DEL", "\x7F", "''$'\\177'"},
        {"bytes that are not UTF-8", "\xFF\xFE", "''$'\\377\\376'"},
        {"an overlong slash", "\xC0\xAF.sub", "''$'\\300\\257''.sub'"},
        {"cut short", "\xE2\x82", "''$'\\342\\202'"},
        {"a C1 control", "a\xC2\x85" "b", "'a'$'\\302\\205''b'"},
        {"an unassigned character and a space", "\xCD\xB8 x", "''$'\\315\\270'' x'"},
        {"a quote and an escape", "a'b\x1B", "'''a'\\''b'$'\\033'"},
        // ls writes '\033'\''x'$'\033' here, which a shell reads as other
        // characters; this is what a shell reads back as the name.
        {"an escape, a quote and an escape", "\x1B'x\x1B", "''$'\\033'\\''x'$'\\033'"},
    };
    // clang-format on
    expectcases(cases, [](const std::string& name) { return messagename(name); });
}

// ------------------------------------------------------------ value checks

using ANSWERLIST = std::vector<std::pair<int, std::string>>;

// The messages are wanted whole and in this order, and an empty list means that no warning may be
// given.
struct WARNCASE {
    const char* name;
    ANSWERLIST answers;
    std::vector<std::string> want;
};

// A paid subscription that passes every check, with one answer replaced.
ANSWERLIST paid(int slot, const std::string& value)
{
    // The amount, the card number and the expiry date are checked together, so a case with one bad
    // value needs the other two good.
    ANSWERLIST a = {{SLOT_AMOUNT, "15"},
                    {SLOT_CARD, "4111 1111 1111 1111"},
                    {SLOT_EXPIRY, "12/94"},
                    {SLOT_LASTNAME, "Smith"}};
    // Only a slot in the list above is replaced. No slot is -1, so paid(-1, "") gives the good
    // answers unchanged, and a slot that is not listed would be ignored, not added.
    for (auto& [s, v] : a)
        if (s == slot)
            v = value;
    return a;
}

TEST(ValueWarnings, OneMessagePerFaultAndNoneQuotesTheValue)
{
    // With neither an amount nor a card number nothing is asked of a free subscription, but an
    // amount alone calls for a card and a date, and a card calls for an amount. One space or
    // hyphen may stand between digits, not two and not at the end. The Luhn sum of 4111 1111 1111
    // 1111 is 30; a last digit of 2 makes it 31, no multiple of 10. A number of the wrong length
    // gets the length message alone, and a tab in it adds the one on control characters.
    const WARNCASE cases[] = {
        {"a free subscription", {{SLOT_LASTNAME, "Smith"}}, {}},
        {"a good paid one", paid(-1, ""), {}},
        {"hyphens between the digits", paid(SLOT_CARD, "4111-1111-1111-1111"), {}},
        {"13 digits", paid(SLOT_CARD, "4222222222222"), {}},
        {"19 digits", paid(SLOT_CARD, "6011000000000000001"), {}},
        {"decimals", paid(SLOT_AMOUNT, "15.50"), {}},
        {"an escape and a DEL",
         {{SLOT_LASTNAME, "\x1B[2J"}, {SLOT_CITY, "a\x7F"}},
         {"column 5 (last_name) holds a control character", "column 11 (city) holds a control character"}},
        {"a tab in the card number",
         paid(SLOT_CARD, "4111\t1111"),
         {"column 40 (card_number) holds a control character",
          "column 40 (card_number) is not 13 to 19 digits"}},
        {"a card failing the Luhn check",
         paid(SLOT_CARD, "4111 1111 1111 1112"),
         {"column 40 (card_number) fails the Luhn check"}},
        {"12 digits", paid(SLOT_CARD, "411111111111"), {"column 40 (card_number) is not 13 to 19 digits"}},
        {"20 digits",
         paid(SLOT_CARD, "41111111111111111111"),
         {"column 40 (card_number) is not 13 to 19 digits"}},
        {"two spaces between digits",
         paid(SLOT_CARD, "4111  1111 1111 1111"),
         {"column 40 (card_number) is not 13 to 19 digits"}},
        {"a trailing hyphen",
         paid(SLOT_CARD, "4111111111111111-"),
         {"column 40 (card_number) is not 13 to 19 digits"}},
        {"a letter in the card",
         paid(SLOT_CARD, "4111 1111 1111 111x"),
         {"column 40 (card_number) is not 13 to 19 digits"}},
        {"month 13", paid(SLOT_EXPIRY, "13/94"), {"column 41 (card_expiry) is not MM/YY"}},
        {"month 00", paid(SLOT_EXPIRY, "00/94"), {"column 41 (card_expiry) is not MM/YY"}},
        {"the year in four digits", paid(SLOT_EXPIRY, "12/1994"), {"column 41 (card_expiry) is not MM/YY"}},
        {"the year alone", paid(SLOT_EXPIRY, "94"), {"column 41 (card_expiry) is not MM/YY"}},
        {"amount 0", paid(SLOT_AMOUNT, "0"), {"column 26 (amount) is not above 0"}},
        {"amount 0.00", paid(SLOT_AMOUNT, "0.00"), {"column 26 (amount) is not above 0"}},
        {"a negative amount", paid(SLOT_AMOUNT, "-5"), {"column 26 (amount) is not above 0"}},
        {"amount abc", paid(SLOT_AMOUNT, "abc"), {"column 26 (amount) is not a number"}},
        {"two decimal marks", paid(SLOT_AMOUNT, "1.2.3"), {"column 26 (amount) is not a number"}},
        {"a card without an amount", paid(SLOT_AMOUNT, ""), {"column 26 (amount) is not a number"}},
        {"an amount alone",
         {{SLOT_AMOUNT, "15"}},
         {"column 40 (card_number) is not 13 to 19 digits", "column 41 (card_expiry) is not MM/YY"}},
    };
    forcases(cases, [](const WARNCASE& tc) {
        // The entry put in first shows that valuewarnings() adds to the list and does not clear
        // it, so warnings gathered earlier are kept.
        std::vector<std::string> warnings = {"before"};
        // readback() expects the file to be accepted, so each case also shows that a doubtful
        // value, even an amount of abc, does not make the reader refuse the record.
        valuewarnings(readback(tc.answers), warnings);
        std::vector<std::string> want = {"before"};
        want.insert(want.end(), tc.want.begin(), tc.want.end());
        EXPECT_EQ(warnings, want);
    });
}

// At least one digit is needed, on either side of the mark: "2000." and ".5" pass, "." and "-" do
// not. A plus, a space and a group separator are refused. The results agree with the formula cases
// above, where the amount -12.5 is left alone while -1-2 and +5 are guarded.
TEST(PlainDecimal, AnOptionalMinusDigitsAndAtMostOneDecimalMark)
{
    // clang-format off
    const CASE<const char*, bool> cases[] = {
        {.in = "15", .want = true}, {.in = "-12.5", .want = true}, {.in = "2000.", .want = true},
        {.in = ".5", .want = true}, {.in = "0", .want = true},
        {.in = "", .want = false}, {.in = "-", .want = false}, {.in = ".", .want = false},
        {.in = "-1-2", .want = false}, {.in = "1.2.3", .want = false}, {.in = "+5", .want = false},
        {.in = "1,500", .want = false}, {.in = " 5", .want = false}, {.in = "--5", .want = false},
    };
    // clang-format on
    expectcases(cases, [](const char* v) { return plaindecimal(v); });
}

}  // namespace
