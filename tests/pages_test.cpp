// The three question pages on the scripted console: what each draws, where
// its fields are and in which order they are visited, and what its fields
// take and refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/answers.h"
#include "app/app.h"
#include "pages/pages.h"
#include "platform/platform.h"
#include "platform/script.h"
#include "tests/casetable.h"
#include "tests/pagefields.h"

namespace {

// Has to differ from everything a page can return, because this value alone tells a page still
// waiting for a key from one that ended. The confirmation screen returns a plain 1, for one, so
// that number is taken.
constexpr int RAN_OUT = -1;

// Runs a page on the scripted keys. RAN_OUT when the keys ran out with the
// page still running; the screen then shows the field being edited.
int run(int (*page)())
{
    // The exception cuts the page off where it asks for a key that is not there. The cursor and
    // istr can then be read as the last key left them, which is how the tests look into a page
    // that has not ended. Any other exception passes through and fails the test.
    try {
        return page();
    } catch (const script_exhausted&) {
        return RAN_OUT;
    }
}

// Gives each test an empty script and empty answers. gtest calls SetUp once per test, so a test
// that runs several pages or cases calls it again before each run; otherwise keys left unread and
// answers typed in one case would reach the next.
class Page : public testing::Test {
protected:
    void SetUp() override
    {
        script_reset();
        fillpics();
        // sizeof takes in the whole array, so every slot becomes the empty string. The expected
        // screens count on this, since they show each field as nothing but underscores.
        std::memset(istr, 0, sizeof istr);
    }
};

std::string trimmed(std::string s, char blank)
{
    // For a string of blanks only, or an empty one, find_last_not_of gives npos, and npos + 1
    // wraps to 0, so everything is erased. With "ab  " it gives 1 and the erase starts at 2.
    s.erase(s.find_last_not_of(blank) + 1);
    return s;
}

// A row's attributes, one letter per cell: '.' light grey (0x07), 'G' light
// green (0x0A), 'Y' yellow (0x0E), '?' anything else.
std::string attrletters(int row)
{
    // The attributes come as text, two hex digits for each cell, hence the steps of two: "070A0E"
    // becomes ".GY". The digits are compared as text, so the letters must be capitals; "0a" would
    // come out as '?'.
    const std::string hex = screen_attrs(row);
    std::string s;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const std::string a = hex.substr(i, 2);
        s += a == "07" ? '.' : a == "0A" ? 'G' : a == "0E" ? 'Y' : '?';
    }
    return s;
}

// A cell of the screen, row first and counted from 0, as in the field table. The defaulted
// comparison is what EXPECT_EQ uses on two of them.
struct POS {
    int row;
    int col;
    bool operator==(const POS&) const = default;
};

// Asks the console for the cursor instead of working it out from the fields, so it can be compared
// with what the field table predicts. The call writes 16-bit values through its pointers, which is
// why the two are not declared as int.
POS cursor()
{
    uint16_t row = 0;
    uint16_t col = 0;
    VioGetCurPos(&row, &col, 0);
    return {row, col};
}

// gtest finds this through the namespace of POS, so the two must stay in the same one. Without it
// a failed cursor check would print the raw bytes of the struct instead of a position such as (2,
// 14).
void PrintTo(const POS& p, std::ostream* os) { *os << "(" << p.row << ", " << p.col << ")"; }

// ------------------------------------------------------------ the screens

// Rows are compared without their trailing blanks; attribute rows without
// their trailing light grey.
struct SCREENCASE {
    // The cases name their members in the initializers, and C++ wants those in the order of
    // declaration, so moving a member here means moving it in each case. text and attrs need an
    // entry for every screen row, empty ones included, because the test indexes them up to
    // SCREEN_ROWS without checking their size.
    const char* name;
    int (*page)();
    std::vector<std::string> text;
    std::vector<std::string> attrs;
    POS cursor;
    // The three question pages keep this default; the confirmation screen sets its own, 1.
    int result = FORM_PGDN;  // what the screen returns for PgDn on its first field
};

// clang-format off
const SCREENCASE screens[] = {
    {.name = "page 1",
     .page = subscr1,
     .text = {
         "Please read the documentation to ensure proper processing of your request",
         "",
         "  First name: ____________ Last name: ________________",
         "       Title: _________________________",
         "     Company: _________________________ Business address required",
         "     Address: _________________________ Optional details (e.g., dept, box, etc.)",
         "     Address: _________________________ (required)",
         " City/St/Zip: _______________ ___ _______-____   Country: _______________",
         "                                                          leave blank for USA",
         "Phone (work): ________________ required for verification",
         "Phone (home): ________________",
         "",
         "I wish to receive a subscription to Veridane",
         "  X only one: _ YES, add me as a new subscriber",
         "              _ No, I do not want a subscription",
         "",
         "Enter the letter of the option",
         "that best describes your title: _",
         "A) president/owner/partner                I) programmer, programmer/analyst",
         "B) VP/financial ofr/treasurer/controller  J) Computer educator",
         "C) manager/supervisor                     L) Computer consultant",
         "D) MIS/DP specialist                      M) professional",
         "E) Communications/Network specialist      N) other (specify):",
         "F) Microcomputer specialist                  _________________________",
         "H) Systems analyst",
     },
     .attrs = {
         "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG",
         "",
         "..............GGGGGGGGGGGG............GGGGGGGGGGGGGGGG",
         "",
         "..............GGGGGGGGGGGGGGGGGGGGGGGGG",
         ".....YYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYY.YYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYY",
         "..............GGGGGGGGGGGGGGGGGGGGGGGGG",
         "..............GGGGGGGGGGGGGGG.GGG.GGGGGGG.YYYY...YYYYYYYYYYYYYYYYYYYYYYYY",
         "..........................................................YYYYYYYYYYYYYYYYYYY",
         "..............GGGGGGGGGGGGGGGG.GGGGGGGGGGGGGGGGGGGGGGGGG",
         "",
         "",
         "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG",
         "..............G",
         "",
         "",
         "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG",
         "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG",
         "",
         "",
         "",
         "",
         "",
         ".............................................GGGGGGGGGGGGGGGGGGGGGGGGG",
         "",
     },
     .cursor = {2, 14}},
    {.name = "page 2",
     .page = subscr2,
     .text = {
         "Current OS/2 interest (enter one letter): _",
         "A) I use OS/2 2.0",
         "B) I use OS/2 1.X",
         "C) I plan to use OS/2 2.0 within the next year",
         "D) I am thinking about using OS/2 2.0 within the next year",
         "E) I have NO plans to use OS/2 2.0 within the next year",
         "",
         "Enter Y for registered user, N for not registerd, D if you don't know: _",
         "",
         "Do you buy, recommend, or approve",
         "computer hardware/software purchases (Y or N): _",
         "",
         "How many 386/486 systems are in use at your office",
         "(consultants: how many are in use by your clients)?  _",
         "A) 1     D) 8-15    G) 64-127",
         "B) 2-3   E) 16-31   H) 128+",
         "C) 4-7   F) 32-63",
         "",
         "X all that are installed at your office:",
         "_ Mainframe                                  _ OS/2      _ S/36",
         "_ AS/400                                     _ DOS       _ S/38",
         "_ Other mini or midrange                     _ Windows   _ AS/400",
         "_ OS/2-based network                         _ UNIX",
         "_ Other network                              _ Macintosh",
         "_ No networks, mainframes, or minis",
     },
     .attrs = {
         "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG",
         "",
         "",
         "",
         "",
         "",
         "",
         "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG",
         "",
         "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG",
         "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG",
         "",
         "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG",
         "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG..G",
         "",
         "",
         "",
         "",
         "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG",
         "Y............................................Y...........Y",
         "Y............................................Y...........Y",
         "Y............................................Y...........Y",
         "Y............................................Y",
         "Y............................................Y",
         "Y",
     },
     .cursor = {0, 42}},
    {.name = "page 3",
     .page = subscr3,
     .text = {
         "For electronic processing, the BPA requires a verification code",
         "in lieu of a signature. Please enter",
         "your mother's maiden name: ________________",
         "",
         "Date: ___________ (today's date as mm/dd/yy)",
         "",
         "Free subscriptions can be delivered only to company",
         "addresses in the United States. Additionally, you must meet the",
         "qualifying criteria. Delivery of the magazine confirms acceptance --",
         "no other confirmation will be given.",
         "",
         "Alternatively, you may order a paid subscription. Subscription",
         "rates (in US dollars) are $15 within the US, $30 to Canada and Mexico,",
         "$45 via surface mail to other countries, and $70 via air mail to other",
         "countries. Payment to our subscription bureau (Vardholm) may be made by",
         "VISA or MasterCard. These introductory rates are valid until June 1, 1993.",
         "",
         "Enter the amount (in $US) you authorize charged to your card for a",
         "1 year (6 issue) subscription to Veridane           _______",
         "                                       Card Number: ___________________",
         "                                   Expiration Date: ________",
         "",
         "",
         "",
         "",
     },
     .attrs = {
         "",
         "",
         "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG",
         "",
         "GGGGGGGGGGGGGGGGG.GGGGGGGGGGGGGGGGGGGGGGGGGG",
         "",
         "",
         "",
         "",
         "",
         "",
         "",
         "",
         "",
         "",
         "",
         "",
         "",
         "....................................................YYYYYYY",
         "....................................................YYYYYYYYYYYYYYYYYYY",
         "....................................................YYYYYYYY",
         "",
         "",
         "",
         "",
     },
     .cursor = {2, 27}},
    {.name = "confirmation",
     .page = subscrdone,
     .text = {"Have you finished entering data (Y or N)? _", "", "Hit PgDn after answering to complete processing",
              "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
     .attrs = {"..........................................G", "", "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG",
               "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
     .cursor = {0, 42},
     .result = 1},
};
// clang-format on

TEST_F(Page, DrawsItsScreenWithTheCursorOnTheFirstField)
{
    // The pages are run with all answers empty and a single PgDn. That the page returns also shows
    // that an empty first field does not hold the user back.
    forcases(screens, [&](const SCREENCASE& c) {
        SetUp();
        script_keys({K_PGDN});
        EXPECT_EQ(run(c.page), c.result);
        // The page has ended by now, but what it drew can still be read. Trimming removes spaces
        // only, so the underscores at the end of a field count and a field of the wrong width is
        // noticed.
        for (int row = 0; row < SCREEN_ROWS; ++row) {
            EXPECT_EQ(trimmed(screen_row(row), ' '), c.text[row]) << "text of row " << row;
            EXPECT_EQ(trimmed(attrletters(row), '.'), c.attrs[row]) << "attributes of row " << row;
        }
        // PgDn ends the page without moving to another field, so the cursor is still where the
        // page first put it.
        EXPECT_EQ(cursor(), c.cursor);
    });
}

// ------------------------------------------------ the fields and their order

// Where the editor puts the cursor in an empty field: on its first column,
// or one column past a right-justified field.
POS emptycursor(const INPUT& f) { return {f.row, f.right ? f.col + f.width : f.col}; }

// No key in these scripts ends a page, so each run stops with RAN_OUT and the cursor tells which
// field was being edited. The fields are empty, and an empty field lets Tab, Enter and Shift-Tab
// move on.
TEST_F(Page, TabAndEnterVisitTheFieldsInOrderAndWrapAround)
{
    for (const PAGEFIELDS& p : pagefields) {
        const int n = static_cast<int>(p.fields.size());
        // Runs from no press, which must leave the cursor on the first field, up to n presses,
        // which must bring it back there. On page 3, with five fields, the fifth press gives 5 % 5
        // = 0, the field at row 2, column 27.
        for (int presses = 0; presses <= n; ++presses) {
            SCOPED_TRACE(std::string(p.name) + ", " + std::to_string(presses) + " presses");
            // Each key gets a run of its own from a fresh page, so Tab and Enter are both held to
            // the same order.
            for (KEYINFO key : {K_TAB, K_ENTER}) {
                SetUp();
                for (int i = 0; i < presses; ++i)
                    script_key(key);
                EXPECT_EQ(run(p.page), RAN_OUT);
                EXPECT_EQ(cursor(), emptycursor(p.fields[presses % n]));
            }
        }
        // Checks the wrap the other way round: from the first field of page 3, one Shift-Tab must
        // reach the last, the expiry date at row 20, column 52.
        SCOPED_TRACE(std::string(p.name) + ", Shift-Tab on the first field");
        SetUp();
        script_keys({K_SHIFT_TAB});
        EXPECT_EQ(run(p.page), RAN_OUT);
        EXPECT_EQ(cursor(), emptycursor(p.fields[n - 1]));
    }
}

// Every field shows its own slot, and a page shown again starts editing in
// its first field, after that field's value.
TEST_F(Page, ShowsEachSlotInItsFieldAndStartsOnTheFirst)
{
    // A value of its own for the k-th field; compared with what is shown, not
    // read back from the slot, so that two fields on one slot are caught.
    const auto valueof = [](size_t k, const INPUT& f) {
        // One or two copies of a letter that depends on the place in the tab order, so it fits
        // even the fields one column wide. The longest list, page 2, has 18 fields and ends with
        // 'R'; beyond 26 fields the letters would run past 'Z'.
        return std::string(std::min(f.width, 2), static_cast<char>('A' + k));
    };
    for (const PAGEFIELDS& p : pagefields) {
        SCOPED_TRACE(p.name);
        SetUp();
        for (size_t k = 0; k < p.fields.size(); ++k) {
            const INPUT& f = p.fields[k];
            // Written straight into the slots, past the editor, so a value need not be one that
            // the field would accept. It has to happen after SetUp, which clears the slots, and
            // before the page runs and draws them.
            std::strcpy(istr[f.slot], valueof(k, f).c_str());
        }
        EXPECT_EQ(run(p.page), RAN_OUT);
        for (size_t k = 0; k < p.fields.size(); ++k) {
            const INPUT& f = p.fields[k];
            const std::string value = valueof(k, f);
            // The value is never longer than the field, so the unsigned subtraction cannot wrap.
            // The zip code is field 8 and 7 wide: its value "II" leaves five underscores, which
            // stand before it as "_____II" because it is right-justified.
            const std::string fill(static_cast<size_t>(f.width) - value.size(), '_');
            EXPECT_EQ(screen_row(f.row).substr(f.col, f.width), f.right ? fill + value : value + fill)
                << "slot " << f.slot;
        }
        const INPUT& first = p.fields[0];
        // Only a left-justified field depends on the length. On page 1 the first field starts at
        // column 14 and holds "AA", so the cursor belongs at column 16; on page 2 the field is one
        // column wide and full, so it belongs just past it, at column 43.
        const int len = static_cast<int>(std::strlen(istr[first.slot]));
        // The parentheses around POS{...} are needed: the preprocessor does not treat braces as
        // grouping and would split the macro's arguments at the comma inside them.
        EXPECT_EQ(cursor(), (POS{first.row, first.col + (first.right ? first.width : len)}));
    }
}

// ------------------------------------------------- what the fields take

struct ENTRYCASE {
    // Every member has a default, so a case names only what it needs. field and slot are given
    // separately: the first decides how many Tabs are pressed, the second where the result is
    // looked for, and the two must belong to the same field of the page.
    const char* name = nullptr;
    int (*page)() = nullptr;
    int field = 0;  // the field's place in the tab order
    const char* typed = nullptr;
    int slot = 0;
    const char* stored = nullptr;
    bool leaves = false;  // the value lets every key leave the field
    // Goes together with shown: the test looks at the screen only when shown is set, and then
    // starts reading at this cell.
    POS at{-1, -1};       // where to look for the field as drawn; {-1, -1}: not looked at
    const char* shown = nullptr;
};

// clang-format off
const ENTRYCASE entries[] = {
    {.name = "last name in capitals", .page = subscr1, .field = 1, .typed = "smith", .slot = SLOT_LASTNAME, .stored = "SMITH", .leaves = true},
    {.name = "zip code at the right end", .page = subscr1, .field = 8, .typed = "12345", .slot = SLOT_ZIP, .stored = "12345", .leaves = true,
     .at = {7, 34}, .shown = "__12345"},
    {.name = "box takes x as X", .page = subscr1, .field = 13, .typed = "x", .slot = SLOT_YES, .stored = "X", .leaves = true},
    {.name = "box refuses Y", .page = subscr1, .field = 13, .typed = "y", .slot = SLOT_YES, .stored = "Y", .leaves = false},
    {.name = "No box refuses -", .page = subscr1, .field = 14, .typed = "-", .slot = SLOT_NO, .stored = "-", .leaves = false},
    {.name = "no job letter G", .page = subscr1, .field = 15, .typed = "g", .slot = SLOT_JOBLETTER, .stored = "G", .leaves = false},
    {.name = "no job letter K", .page = subscr1, .field = 15, .typed = "k", .slot = SLOT_JOBLETTER, .stored = "K", .leaves = false},
    {.name = "no job letter Z", .page = subscr1, .field = 15, .typed = "Z", .slot = SLOT_JOBLETTER, .stored = "Z", .leaves = false},
    {.name = "job letter N", .page = subscr1, .field = 15, .typed = "n", .slot = SLOT_JOBLETTER, .stored = "N", .leaves = true},
    {.name = "other job title with any letter", .page = subscr1, .field = 16, .typed = "Editor, 2nd", .slot = SLOT_JOBOTHER,
     .stored = "EDITOR, 2ND", .leaves = true},

    {.name = "interest F refused", .page = subscr2, .field = 0, .typed = "f", .slot = SLOT_INTEREST, .stored = "F", .leaves = false},
    {.name = "interest takes one letter", .page = subscr2, .field = 0, .typed = "ab", .slot = SLOT_INTEREST, .stored = "A", .leaves = true},
    {.name = "registered user D", .page = subscr2, .field = 1, .typed = "d", .slot = SLOT_REGISTERED, .stored = "D", .leaves = true},
    {.name = "purchases D refused", .page = subscr2, .field = 2, .typed = "d", .slot = SLOT_PURCHASES, .stored = "D", .leaves = false},
    {.name = "purchases N", .page = subscr2, .field = 2, .typed = "n", .slot = SLOT_PURCHASES, .stored = "N", .leaves = true},
    {.name = "systems G", .page = subscr2, .field = 3, .typed = "g", .slot = SLOT_SYSTEMS, .stored = "G", .leaves = true},
    {.name = "systems I refused", .page = subscr2, .field = 3, .typed = "i", .slot = SLOT_SYSTEMS, .stored = "I", .leaves = false},
    {.name = "Mainframe box", .page = subscr2, .field = 4, .typed = "x", .slot = SLOT_HOSTBOX, .stored = "X", .leaves = true},
    {.name = "OS/2 box refuses O", .page = subscr2, .field = 10, .typed = "o", .slot = SLOT_PLATBOX, .stored = "O", .leaves = false},
    {.name = "platform AS/400 box", .page = subscr2, .field = 17, .typed = "x", .slot = SLOT_PLATBOX + 7, .stored = "X", .leaves = true},

    {.name = "amount grouped at the right end", .page = subscr3, .field = 2, .typed = "1500", .slot = SLOT_AMOUNT, .stored = "1,500",
     .leaves = true, .at = {18, 52}, .shown = "__1,500"},
    {.name = "amount refuses letters and a typed comma", .page = subscr3, .field = 2, .typed = "1a,5", .slot = SLOT_AMOUNT,
     .stored = "15", .leaves = true},
    {.name = "amount takes minus only first", .page = subscr3, .field = 2, .typed = "-1-2", .slot = SLOT_AMOUNT, .stored = "-12",
     .leaves = true},
    {.name = "amount takes one decimal mark", .page = subscr3, .field = 2, .typed = "1.2.3", .slot = SLOT_AMOUNT, .stored = "1.23",
     .leaves = true},
    {.name = "amount stops at six characters", .page = subscr3, .field = 2, .typed = "1234567", .slot = SLOT_AMOUNT,
     .stored = "12,345", .leaves = true, .at = {18, 52}, .shown = "_12,345"},
    {.name = "card number of 19", .page = subscr3, .field = 3, .typed = "4111 1111 1111 1111 2", .slot = SLOT_CARD,
     .stored = "4111 1111 1111 1111", .leaves = true},
    {.name = "date in any form", .page = subscr3, .field = 1, .typed = "next tuesday", .slot = SLOT_DATE, .stored = "NEXT TUESDA",
     .leaves = true},
};
// clang-format on

// A field is reached with Tab, the text typed, and then every key that
// leaves a field is tried: the first one ends the page when the value
// passes; when it does not, none of them gets the user out.
TEST_F(Page, FieldsTakeAndRefuseByTheirListsAndPictures)
{
    // The fields passed on the way are empty, so each Tab moves on by one and field is simply the
    // number of presses.
    forcases(entries, [&](const ENTRYCASE& c) {
        SetUp();
        for (int i = 0; i < c.field; ++i)
            script_key(K_TAB);
        script_type(c.typed);
        // PgDn comes first, so a value that passes ends the page with FORM_PGDN and leaves the
        // other five keys unread. The next case's SetUp has to clear those away.
        script_keys({K_PGDN, K_PGUP, K_CTRL_ENTER, K_TAB, K_SHIFT_TAB, K_ENTER});
        const int result = run(c.page);
        // Checked for refused values too, because refusal comes in two kinds. A character the
        // field does not take is dropped while typing, so "1a,5" stores "15". A value outside the
        // field's list is stored and only stops the user from leaving, so "y" in the YES box
        // stores "Y".
        EXPECT_STREQ(istr[c.slot], c.stored);
        if (c.leaves) {
            EXPECT_EQ(result, FORM_PGDN);
        } else {
            // PgDn, PgUp or Ctrl-Enter would each have returned a result of its own had it been
            // let through, so RAN_OUT means that none of them ended the page. The empty script
            // confirms that all the keys were taken.
            EXPECT_EQ(result, RAN_OUT);
            EXPECT_EQ(script_pending(), 0u);
        }
        if (c.shown) {
            // Compares as many cells as shown has characters, fill included. Typing "1234567" as
            // the amount stores "12,345", since the comma counts towards the six characters, and
            // the seven columns then read "_12,345".
            EXPECT_EQ(screen_row(c.at.row).substr(c.at.col, std::strlen(c.shown)), c.shown);
        }
    });
}

// A refused value that is cleared lets the user go on.
TEST_F(Page, ClearingARefusedValueFreesTheField)
{
    // Two Tabs lead to the purchases field, which takes Y or N. The first PgDn must be held back
    // by the "D", Backspace empties the field, and the second PgDn ends the page with the "Y".
    script_keys({K_TAB, K_TAB});
    script_type("d");
    script_keys({K_PGDN, K_BACKSPACE});
    script_type("y");
    script_keys({K_PGDN});
    EXPECT_EQ(run(subscr2), FORM_PGDN);
    // This is what shows that the first PgDn was refused: had it ended the page, the result would
    // have been FORM_PGDN as well, but the slot would still hold "D".
    EXPECT_STREQ(istr[SLOT_PURCHASES], "Y");
}

TEST_F(Page, PgUpAndCtrlEnterEndThePageToo)
{
    // PgUp is pressed on the second field and Ctrl-Enter on the first, both with nothing filled
    // in. Each run needs its own SetUp, and each key must give its own result, so that a caller
    // can tell which one ended the page.
    for (int (*page)() : {subscr1, subscr2, subscr3}) {
        SetUp();
        script_keys({K_TAB, K_PGUP});
        EXPECT_EQ(run(page), FORM_PGUP);
        SetUp();
        script_keys({K_CTRL_ENTER});
        EXPECT_EQ(run(page), FORM_ACCEPT);
    }
}

}  // namespace
