// Reading record files back: the writer's records give the answers exactly,
// every damaged file is refused at the place of its fault, the older
// 42-column form is read with its amount joined, and the output shows the
// card number masked unless asked for whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/record.h"
#include "model/answers.h"
#include "reader/readout.h"
#include "reader/readrecord.h"
#include "tests/casetable.h"
#include "tests/recordtext.h"

namespace {

// The record of the shortest file (only the No box ticked), in one piece,
// and its two lines as the writer cuts them.
constexpr char SHORTEST[] =
    "**@@KOR DATA@@**0,1,\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
    "\"\",\"\",\"\",\"\",\"\",\"\",B,A,,\"\",\"\",M,\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",0,0,\"\",\"\"";
const std::string LINE1 = std::string(SHORTEST).substr(0, 65);
const std::string LINE2 = std::string(SHORTEST).substr(65);

// The shortest record with column n (from 1) replaced; its values hold no
// commas, so the columns are split at every comma.
std::string withcolumn(int n, const std::string& text)
{
    const std::string r = SHORTEST;
    size_t start = 16;
    for (int i = 1; i < n; ++i)
        start = r.find(',', start) + 1;
    const size_t end = r.find(',', start);
    return r.substr(0, start) + text + (end == std::string::npos ? "" : r.substr(end));
}

// ------------------------------------------------------------ round trip

struct ROUNDTRIP {
    const char* name;
    std::vector<std::pair<int, std::string>> answers;  // slot, value; all others empty
};

const std::string FULL(ANSWER_MAX, 'W');
const std::string QUOTES(ANSWER_MAX, '"');

std::vector<ROUNDTRIP> roundtrips()
{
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
    ROUNDTRIP full{"every answer at a slot's full width", {}};
    for (const COLUMN& c : RECORD_COLUMNS)
        if (c.kind == COLKIND::QUOTED && c.slot != NO_SLOT)
            full.answers.emplace_back(c.slot, FULL);
    full.answers.emplace_back(SLOT_AMOUNT, "999,999");
    cases.push_back(full);
    for (int i = 0; i < HOSTBOXES; ++i)
        cases[5].answers.emplace_back(SLOT_HOSTBOX + i, "X");
    for (int i = 0; i < PLATBOXES; ++i)
        cases[5].answers.emplace_back(SLOT_PLATBOX + i, "X");
    return cases;
}

TEST(ReadRecord, TheWritersFileGivesTheAnswersBack)
{
    forcases(roundtrips(), [](const ROUNDTRIP& tc) {
        static ANSWERS answers;
        std::memset(answers, 0, sizeof answers);
        for (const auto& [slot, value] : tc.answers)
            std::strcpy(answers[slot], value.c_str());

        SUBRECORD rec;
        READERROR err;
        ASSERT_TRUE(readrecord(built(answers), rec, err))
            << err.line << ":" << err.column << ": " << err.what;
        EXPECT_FALSE(rec.older);
        for (size_t i = 0; i < RECORD_NCOLUMNS; ++i) {
            const COLUMN& c = RECORD_COLUMNS[i];
            SCOPED_TRACE(i + 1);
            switch (c.kind) {
            case COLKIND::BARE:
                EXPECT_EQ(rec.columns[i], c.text);
                break;
            case COLKIND::QUOTED:
                EXPECT_EQ(rec.columns[i], c.slot == NO_SLOT ? "" : answers[c.slot]);
                break;
            case COLKIND::AMOUNT: {
                std::string amount = answers[c.slot];
                std::erase(amount, ',');
                EXPECT_EQ(rec.columns[i], amount);
                break;
            }
            case COLKIND::MASK: {
                unsigned long m = 0;
                for (int b = 0; b < c.count; ++b)
                    if (answers[c.slot + b][0] == 'X')
                        m |= 1ul << b;
                EXPECT_EQ(rec.masks[i], m);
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
    ASSERT_EQ(LINE1.size(), 65u);
    forcases(damaged(), [](const DAMAGED& tc) {
        SUBRECORD rec;
        READERROR err;
        ASSERT_FALSE(readrecord(tc.file, rec, err));
        EXPECT_EQ(err.line, tc.line);
        EXPECT_EQ(err.column, tc.column);
        EXPECT_NE(err.what.find(tc.says), std::string::npos) << err.what;
    });
}

// A record that is a whole number of lines puts its closing quote at column
// 65, so a fault just past its end is at column 66 of its last line.
TEST(ReadRecord, TooFewColumnsInAFullLastLinePointPastIt)
{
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
    static ANSWERS answers;
    std::memset(answers, 0, sizeof answers);
    std::strcpy(answers[SLOT_AMOUNT], amount.c_str());
    std::strcpy(answers[SLOT_VERIFY], "Maiden");
    std::strcpy(answers[SLOT_EXPIRY], "12/94");
    std::strcpy(answers[SLOT_PLATBOX + 1], "X");
    std::string r = recordof(built(answers));
    const std::string now = "B,A," + stored + ",";
    const size_t at = r.find(now);
    EXPECT_NE(at, std::string::npos);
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
        EXPECT_EQ(rec.columns[28], "M");
        EXPECT_EQ(rec.masks[columnof(SLOT_PLATBOX)], 2u);
        EXPECT_EQ(rec.columns[columnof(SLOT_EXPIRY)], "12/94");
    });
}

TEST(ReadRecord, AFortyOneColumnFileIsOfTheNewForm)
{
    SUBRECORD rec;
    READERROR err;
    ASSERT_TRUE(readrecord(cut(withcolumn(26, "999")), rec, err)) << err.what;
    EXPECT_FALSE(rec.older);
    EXPECT_EQ(rec.columns[columnof(SLOT_AMOUNT)], "999");
}

// ------------------------------------------------------------ output

SUBRECORD readback(const std::vector<std::pair<int, std::string>>& values)
{
    static ANSWERS answers;
    std::memset(answers, 0, sizeof answers);
    for (const auto& [slot, value] : values)
        std::strcpy(answers[slot], value.c_str());
    SUBRECORD rec;
    READERROR err;
    EXPECT_TRUE(readrecord(built(answers), rec, err)) << err.what;
    return rec;
}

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

TEST(ReaderOutput, EveryOutputMasksTheCardUnlessAskedForWhole)
{
    const SUBRECORD rec = readback({{SLOT_CARD, "4111111111111111"}, {SLOT_EXPIRY, "12/94"}});
    for (const CARDSHOW show : {CARDSHOW::LAST4, CARDSHOW::FULL}) {
        const std::string card = show == CARDSHOW::FULL ? "4111111111111111" : "************1111";
        std::string csv;
        csvrow(csv, "a.sub", rec, show);
        EXPECT_TRUE(csv.ends_with("," + card + ",12/94\r\n")) << csv;
        std::string json;
        jsonline(json, "a.sub", rec, show);
        EXPECT_NE(json.find("\"card_number\":\"" + card + "\",\"card_expiry\":\"12/94\""), std::string::npos)
            << json;
        EXPECT_EQ((csv + json).find("41111"), show == CARDSHOW::FULL ? csv.find("41111") : std::string::npos);
    }
}

TEST(ReaderOutput, CsvHasAHeaderAndOneRowOfTheAnswerColumns)
{
    std::string csv;
    csvheader(csv);
    EXPECT_EQ(
        csv, "file,last_name,first_name,job_title,company,address_details,address,city,state,zip,zip_ext,"
             "country,work_phone,home_phone,date,amount,verification_code,subscribe,title_letter,title_other,"
             "interest,registered,purchases,systems,host_mask,platform_mask,card_number,card_expiry\r\n");
    csv.clear();
    const SUBRECORD rec = readback({{SLOT_LASTNAME, "O\"Brien, Jr."},
                                    {SLOT_FIRSTNAME, "J\x81rgen"},
                                    {SLOT_CITY, "\x01\x1F\x7F"},
                                    {SLOT_AMOUNT, "1,500"},
                                    {SLOT_YES, "X"},
                                    {SLOT_HOSTBOX + 1, "X"},
                                    {SLOT_PLATBOX + 7, "X"}});
    csvrow(csv, "dir/a,b.sub", rec, CARDSHOW::LAST4);
    EXPECT_EQ(csv, "\"dir/a,b.sub\",\"O\"\"Brien, "
                   "Jr.\",J\xC3\xBCrgen,,,,,\x01\x1F\x7F,,,,,,,,1500,,X,,,,,,,2,128,,\r\n");
}

TEST(ReaderOutput, JsonHasTheSameKeysAndTheTickedBoxesByLabel)
{
    const SUBRECORD rec = readback({{SLOT_LASTNAME, "O\"Brien\\"},
                                    {SLOT_FIRSTNAME, "\xE1\xC9"},
                                    {SLOT_CITY, "\x01\x1F\x7F\t"},
                                    {SLOT_AMOUNT, "-12.50"},
                                    {SLOT_HOSTBOX, "X"},
                                    {SLOT_HOSTBOX + 5, "X"},
                                    {SLOT_PLATBOX + 1, "X"},
                                    {SLOT_PLATBOX + 7, "X"}});
    std::string json;
    jsonline(json, "-", rec, CARDSHOW::LAST4);
    EXPECT_EQ(json,
              "{\"file\":\"-\",\"last_name\":\"O\\\"Brien\\\\\",\"first_name\":\"\xC3\x9F\xE2\x95\x94\","
              "\"job_title\":\"\",\"company\":\"\",\"address_details\":\"\",\"address\":\"\","
              "\"city\":\"\\u0001\\u001f\\u007f\\t\",\"state\":\"\",\"zip\":\"\",\"zip_ext\":\"\","
              "\"country\":\"\",\"work_phone\":\"\",\"home_phone\":\"\",\"date\":\"\",\"amount\":\"-12.50\","
              "\"verification_code\":\"\",\"subscribe\":\"\",\"title_letter\":\"\",\"title_other\":\"\","
              "\"interest\":\"\",\"registered\":\"\",\"purchases\":\"\",\"systems\":\"\",\"host_mask\":33,"
              "\"platform_mask\":130,\"card_number\":\"\",\"card_expiry\":\"\","
              "\"hosts\":[\"Mainframe\",\"No networks, mainframes, or minis\"],"
              "\"platforms\":[\"DOS\",\"AS/400\"]}\n");
}

}  // namespace
