// Heap allocations of the real program in a terminal: whatever is typed and
// however often the page changes, nothing is allocated after start-up.
#include <csignal>
#include <string>
#include <vector>

#include "tests/e2e/e2e.h"

namespace {

using namespace e2e;

// One stretch of typing and the screen it ends on.
struct STEP {
    std::string keys;
    const char* heading;
};

// Allocations over a run that shows page 1, takes the steps, and is then
// ended by SIGTERM.
long allocations(const std::vector<STEP>& steps)
{
    TempDir dir;
    const std::string count = (dir.path / "allocs").string();
    vt::Options o = program(dir);
    o.env.emplace_back("LD_PRELOAD", ALLOCCOUNT_SO);
    o.env.emplace_back("TALVEX_ALLOCS", count);
    vt::Term t(o);
    EXPECT_TRUE(showing(t, HEADING));
    for (const STEP& s : steps) {
        t.send(s.keys);
        EXPECT_TRUE(showing(t, s.heading));
    }
    // The last key has been taken once the screen shows what it typed.
    t.send("Q");
    EXPECT_TRUE(t.wait_contains("Q")) << t.dump();
    t.signal(SIGTERM);
    EXPECT_EQ(t.wait_exit(), vt::Exit::exited(128 + SIGTERM));
    std::ifstream in(count);
    long n = -1;
    in >> n;
    return n;
}

TEST(Allocations, NoneAfterStartWhateverIsTypedAndHoweverOftenThePageChanges)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
    GTEST_SKIP() << "the sanitizers replace the allocator";
#endif
    const long atstart = allocations({});
    ASSERT_GT(atstart, 0) << "the counter was not preloaded";
    // Letters, Backspace and Del in the first fields, the No box marked,
    // the pages walked to the confirmation and back, twice.
    std::vector<STEP> steps = {
        {"Ada" + std::string(BACKSPACE) + "m" + TAB + "Lovelace" + LEFT + LEFT + DEL + repeat(TAB, 13) + "x",
         HEADING},
    };
    for (int i = 0; i < 2; ++i) {
        steps.push_back({PGDN, PAGE2});
        steps.push_back({std::string(PGDN) + TAB + TAB + "12345", PAGE3});
        steps.push_back({PGDN, CONFIRM});
        steps.push_back({std::string("n") + PGDN, PAGE3});
        steps.push_back({PGUP, PAGE2});
        steps.push_back({PGUP, HEADING});
    }
    EXPECT_EQ(allocations(steps), atstart);
}

}  // namespace
