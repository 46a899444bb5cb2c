// The page sequencer on the scripted console: which screen each key leads
// to, the subscription rule, the confirmation, and the end of the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/answers.h"
#include "app/app.h"
#include "pages/pages.h"
#include "platform/platform.h"
#include "platform/script.h"
#include "tests/casetable.h"

namespace {

// Where a run stands once its keys are used up: the screen it shows, or
// how it ended.
std::string where(const std::string& row0)
{
    // Row 0 alone identifies a screen, by the words it begins with, so a change to a page's top
    // line must be made here too. Text that matches none of them comes back whole, and a failed
    // case then prints what the screen really showed.
    if (row0.starts_with("Please read the documentation"))
        return "page 1";
    if (row0.starts_with("Current OS/2 interest"))
        return "page 2";
    if (row0.starts_with("For electronic processing"))
        return "page 3";
    if (row0.starts_with("Have you finished entering data"))
        return "confirmation";
    return "screen: " + row0;
}

// Each test runs in a new empty directory made the current one, because the program keeps
// talvex.sub there and refuses to start when it exists. run() plays keys through the whole
// sequencer, and record() reads back the file it left.
class Sequencer : public testing::Test {
protected:
    std::filesystem::path dir, home;

    void SetUp() override
    {
        // Taken before the directory changes, since TearDown() has to find the way back.
        home = std::filesystem::current_path();
        // mkdtemp() writes the generated name over the six X's, so the template has to be a string
        // of its own that can be modified.
        std::string templ = (std::filesystem::temp_directory_path() / "talvex-seq-XXXXXX").string();
        dir = ::mkdtemp(templ.data());
        std::filesystem::current_path(dir);
        fillpics();
    }
    void TearDown() override
    {
        // The process must leave the directory before it is deleted; otherwise it would stand in a
        // directory that no longer exists, and the next SetUp() could not read its current path.
        std::filesystem::current_path(home);
        std::filesystem::remove_all(dir);
    }

    // The screen starts littered, so that whatever a run shows it has drawn
    // on a screen it cleared itself.
    std::string run(const std::vector<KEYINFO>& keys)
    {
        // One test may call run() many times in the same directory. A record left by a case that
        // ended with Y would make subscr() return 1 before page 1. Removing a file that is not
        // there is no error.
        std::filesystem::remove(dir / "talvex.sub");
        script_reset();
        static constexpr uint8_t litter[2] = {'#', 0x4F};
        VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 0xFFFF, litter, 0);
        for (KEYINFO k : keys)
            script_key(k);
        // A run finishes in one of two ways: subscr() returns its status, or it asks for a key
        // when none is left and the script throws. The throw leaves the screen as last drawn, so
        // it can still be read.
        try {
            int status = subscr();
            return "ended " + std::to_string(status);
        } catch (const script_exhausted&) {
            return where(screen_row(0));
        }
    }

    std::string record() const
    {
        // A file that cannot be opened reads as an empty string, so a missing record shows up in
        // the caller's comparison.
        std::ifstream in(dir / "talvex.sub", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

// The left operand is a copy, so shared sequences such as NO_BOX stay unchanged. A bare braced
// list cannot be an operand of +, which is why the tables spell out the vector type.
std::vector<KEYINFO> operator+(std::vector<KEYINFO> a, const std::vector<KEYINFO>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<KEYINFO> tabs(int n) { return std::vector<KEYINFO>(n, K_TAB); }
const KEYINFO X{'x', 0};
const KEYINFO Y{'y', 0};
const KEYINFO N{'n', 0};
// Counted from the first field of page 1: 13 tabs reach the YES box and 14 the No box. Typing X
// does not move on, so YES_BOX, one more tab and X marks both. A field added before the boxes
// changes both counts.
const std::vector<KEYINFO> NO_BOX = tabs(14) + std::vector<KEYINFO>{X};
const std::vector<KEYINFO> YES_BOX = tabs(13) + std::vector<KEYINFO>{X};

// Every case begins again at page 1, so its keys spell out the whole path. Page 1 is left only
// with exactly one box marked. The Q case differs from the empty one: with nothing typed PgDn
// leads back to page 3, after Q it stays on the confirmation.
TEST_F(Sequencer, EveryTransitionOfTheRun)
{
    // The keys of a run, and where it stands once they are used up.
    // clang-format off
    const CASE<std::vector<KEYINFO>, std::string> cases[] = {
        {"the run starts on page 1", {}, "page 1"},
        {"PgUp on page 1", {K_PGUP}, "page 1"},
        {"PgDn with neither box", {K_PGDN}, "page 1"},
        {"Ctrl-Enter with neither box", {K_CTRL_ENTER}, "page 1"},
        {"PgDn with both boxes", YES_BOX + tabs(1) + std::vector<KEYINFO>{X, K_PGDN}, "page 1"},
        {"PgDn with the No box", NO_BOX + std::vector<KEYINFO>{K_PGDN}, "page 2"},
        {"Ctrl-Enter with the YES box", YES_BOX + std::vector<KEYINFO>{K_CTRL_ENTER}, "page 2"},
        {"PgUp on page 2", NO_BOX + std::vector<KEYINFO>{K_PGDN, K_PGUP}, "page 1"},
        {"PgDn on page 2", NO_BOX + std::vector<KEYINFO>{K_PGDN, K_PGDN}, "page 3"},
        {"Ctrl-Enter on page 2", NO_BOX + std::vector<KEYINFO>{K_PGDN, K_CTRL_ENTER}, "page 3"},
        {"PgUp on page 3", NO_BOX + std::vector<KEYINFO>{K_PGDN, K_PGDN, K_PGUP}, "page 2"},
        {"PgDn on page 3", NO_BOX + std::vector<KEYINFO>{K_PGDN, K_PGDN, K_PGDN}, "confirmation"},
        {"Ctrl-Enter on page 3", NO_BOX + std::vector<KEYINFO>{K_PGDN, K_PGDN, K_CTRL_ENTER}, "confirmation"},
        {"confirmation left empty", NO_BOX + std::vector<KEYINFO>{K_PGDN, K_PGDN, K_PGDN, K_PGDN}, "page 3"},
        {"confirmation N", NO_BOX + std::vector<KEYINFO>{K_PGDN, K_PGDN, K_PGDN, N, K_PGUP}, "page 3"},
        {"confirmation refuses Q", NO_BOX + std::vector<KEYINFO>{K_PGDN, K_PGDN, K_PGDN, {'q', 0}, K_PGDN},
         "confirmation"},
        {"confirmation Y with PgDn", NO_BOX + std::vector<KEYINFO>{K_PGDN, K_PGDN, K_PGDN, Y, K_PGDN}, "ended 0"},
        {"confirmation Y with PgUp", NO_BOX + std::vector<KEYINFO>{K_PGDN, K_PGDN, K_PGDN, Y, K_PGUP}, "ended 0"},
        {"confirmation Y with Ctrl-Enter",
         NO_BOX + std::vector<KEYINFO>{K_PGDN, K_PGDN, K_PGDN, Y, K_CTRL_ENTER}, "ended 0"},
        {"Tab does not leave the confirmation",
         NO_BOX + std::vector<KEYINFO>{K_PGDN, K_PGDN, K_PGDN, Y, K_TAB, K_ENTER, K_SHIFT_TAB}, "confirmation"},
        {"N, then Y on the next confirmation",
         NO_BOX + std::vector<KEYINFO>{K_PGDN, K_PGDN, K_PGDN, N, K_PGDN, K_PGDN, Y, K_PGDN}, "ended 0"},
    };
    // clang-format on
    expectcases(cases, [&](const std::vector<KEYINFO>& keys) { return run(keys); });
}

// Every text and attribute of the screen, row by row.
std::vector<std::string> shown()
{
    // The rows are copied, because the caller draws the screen a second time before it compares
    // the two.
    std::vector<std::string> rows;
    rows.reserve(SCREEN_ROWS);
    for (int row = 0; row < SCREEN_ROWS; ++row)
        rows.push_back(screen_row(row) + " " + screen_attrs(row));
    return rows;
}

// Each screen of the run stands on a screen cleared for it: it looks exactly
// as the same screen drawn by itself on a blank one, with the answers as they
// are, and nothing of the screen before it is left.
TEST_F(Sequencer, EachScreenIsDrawnOnAClearedScreen)
{
    // The function beside each key sequence draws the screen on which that sequence should end.
    const struct {
        const char* name;
        std::vector<KEYINFO> keys;
        int (*screen)();
        // clang-format off
    } cases[] = {
        {"page 1 at the start", {}, subscr1},
        {"page 2 after page 1", NO_BOX + std::vector<KEYINFO>{K_PGDN}, subscr2},
        {"page 3 after page 2", NO_BOX + std::vector<KEYINFO>{K_PGDN, K_PGDN}, subscr3},
        {"page 2 after page 3", NO_BOX + std::vector<KEYINFO>{K_PGDN, K_PGDN, K_PGUP}, subscr2},
        {"page 1 after page 2", NO_BOX + std::vector<KEYINFO>{K_PGDN, K_PGUP}, subscr1},
        {"the confirmation after page 3", NO_BOX + std::vector<KEYINFO>{K_PGDN, K_PGDN, K_PGDN}, subscrdone},
        {"page 3 after the confirmation", NO_BOX + std::vector<KEYINFO>{K_PGDN, K_PGDN, K_PGDN, K_PGDN}, subscr3},
    };
    // clang-format on
    forcases(cases, [&](const auto& c) {
        run(c.keys);
        const std::vector<std::string> inrun = shown();
        // Only the screen and the script start afresh; the answers typed during the run have to
        // remain, or the page drawn alone would show empty fields.
        script_reset();
        // With no keys scripted, the page draws itself and throws at its first request for a key,
        // so the exception is the normal end here.
        EXPECT_THROW(c.screen(), script_exhausted);
        const std::vector<std::string> alone = shown();
        for (int row = 0; row < SCREEN_ROWS; ++row)
            EXPECT_EQ(inrun[row], alone[row]) << "row " << row;
    });
}

// PgUp on page 1 shows page 1 again, also once the choice is made, and
// editing goes on with every answer as it was.
TEST_F(Sequencer, PgUpOnPage1KeepsTheAnswers)
{
    // One tab is already used here, so the 12 added below make the 13 that lead to the YES box.
    const std::vector<KEYINFO> names = {{'a', 0}, K_TAB, {'s', 0}};
    const struct {
        const char* name;
        std::vector<KEYINFO> keys;
        const char* yes;
    } cases[] = {
        {"no box", names + std::vector<KEYINFO>{K_PGUP}, ""},
        {"the YES box", names + tabs(12) + std::vector<KEYINFO>{X, K_PGUP}, "X"},
    };
    forcases(cases, [&](const auto& c) {
        // The extra b is typed after PgUp. It lands behind the A in the first name, giving AB,
        // which shows that page 1 starts again at its first field and keeps the text there.
        ASSERT_EQ(run(c.keys + std::vector<KEYINFO>{{'b', 0}}), "page 1");
        EXPECT_STREQ(istr[SLOT_FIRSTNAME], "AB");
        EXPECT_STREQ(istr[SLOT_LASTNAME], "S");
        EXPECT_STREQ(istr[SLOT_YES], c.yes);
        EXPECT_EQ(screen_row(2).substr(14, 12), "AB__________");
        EXPECT_EQ(screen_row(2).substr(38, 16), "S_______________");
        EXPECT_EQ(screen_row(13)[14], *c.yes ? *c.yes : '_');
    });
}

TEST_F(Sequencer, AnswersSurviveMovingBetweenPagesAndReachTheRecord)
{
    // The path goes forward to page 3, back to page 1 and forward again to the end. The first name
    // gets a on the first visit and d on the second, hence AD; b and c are typed on pages 2 and 3.
    std::vector<KEYINFO> keys = {{'a', 0}};
    keys = keys + NO_BOX + std::vector<KEYINFO>{K_PGDN, {'b', 0}, K_PGDN, {'c', 0}, K_PGUP, K_PGUP};
    keys = keys + std::vector<KEYINFO>{{'d', 0}, K_PGDN, K_PGDN, K_PGDN, Y, K_PGDN};
    ASSERT_EQ(run(keys), "ended 0");
    EXPECT_STREQ(istr[SLOT_FIRSTNAME], "AD");
    EXPECT_STREQ(istr[SLOT_INTEREST], "B");
    EXPECT_STREQ(istr[SLOT_VERIFY], "C");
    const std::string file = record();
    // The search runs over the file as written, with the record cut into lines, so a piece is
    // found only while no line end falls inside it. Longer answers earlier in the record could
    // move a cut into one.
    EXPECT_NE(file.find("\"\",\"AD\","), std::string::npos) << file;
    EXPECT_NE(file.find(",\"C\",M,"), std::string::npos) << file;
    EXPECT_EQ(screen_row(0), std::string(SCREEN_COLS, ' ')) << "the screen is cleared at the end";
}

TEST_F(Sequencer, AnExistingFileStopsTheRunBeforeAnyPage)
{
    {
        // The unnamed stream is destroyed at the end of the statement, so the text is on disk
        // before subscr() looks for the file.
        std::ofstream(dir / "talvex.sub") << "kept";
    }
    script_reset();
    std::strcpy(istr[SLOT_FIRSTNAME], "left alone");
    // No key is scripted, so a run that got as far as a page would throw instead of returning 1.
    EXPECT_EQ(subscr(), 1);
    // The message has 66 characters; the comparison takes 68 and so includes two blanks after it.
    EXPECT_EQ(screen_row(0).substr(0, 68),
              "Could not create file, make sure TALVEX.SUB does not already exist  ");
    EXPECT_STREQ(istr[SLOT_FIRSTNAME], "left alone") << "no answer slot is cleared";
    EXPECT_EQ(record(), "kept");
    EXPECT_EQ(script_later(),
              "Could not create file, make sure TALVEX.SUB does not already exist\n"
              "talvex: talvex.sub holds a stored record; send or move it before starting again\n");
}

}  // namespace
