// The three pages' input fields as the pages' tests know them: where each
// is, how wide, and which slot it shows, in the order Tab visits them.
#pragma once

#include <vector>

#include "app/answers.h"
#include "pages/pages.h"

struct INPUT {
    int row;
    int col;
    int width;
    bool right;  // right-justified
    int slot;
};

struct PAGEFIELDS {
    const char* name;
    int (*page)();
    std::vector<INPUT> fields;  // in the order Tab visits them
};

// clang-format off
inline const PAGEFIELDS pagefields[] = {
    {"page 1", subscr1,
     {{2, 14, 12, false, SLOT_FIRSTNAME}, {2, 38, 16, false, SLOT_LASTNAME}, {3, 14, 25, false, SLOT_TITLE},
      {4, 14, 25, false, SLOT_COMPANY}, {5, 14, 25, false, SLOT_ADDRDETAIL}, {6, 14, 25, false, SLOT_ADDRESS},
      {7, 14, 15, false, SLOT_CITY}, {7, 30, 3, false, SLOT_STATE}, {7, 34, 7, true, SLOT_ZIP},
      {7, 42, 4, false, SLOT_ZIPEXT}, {7, 58, 15, false, SLOT_COUNTRY}, {9, 14, 16, false, SLOT_WORKPHONE},
      {10, 14, 16, false, SLOT_HOMEPHONE}, {13, 14, 1, false, SLOT_YES}, {14, 14, 1, false, SLOT_NO},
      {17, 32, 1, false, SLOT_JOBLETTER}, {23, 45, 25, false, SLOT_JOBOTHER}}},
    // Down the letter fields, then down each column of boxes in turn.
    {"page 2", subscr2,
     {{0, 42, 1, false, SLOT_INTEREST}, {7, 71, 1, false, SLOT_REGISTERED},
      {10, 47, 1, false, SLOT_PURCHASES}, {13, 53, 1, false, SLOT_SYSTEMS},
      {19, 0, 1, false, SLOT_HOSTBOX}, {20, 0, 1, false, SLOT_HOSTBOX + 1},
      {21, 0, 1, false, SLOT_HOSTBOX + 2}, {22, 0, 1, false, SLOT_HOSTBOX + 3},
      {23, 0, 1, false, SLOT_HOSTBOX + 4}, {24, 0, 1, false, SLOT_HOSTBOX + 5},
      {19, 45, 1, false, SLOT_PLATBOX}, {20, 45, 1, false, SLOT_PLATBOX + 1},
      {21, 45, 1, false, SLOT_PLATBOX + 2}, {22, 45, 1, false, SLOT_PLATBOX + 3},
      {23, 45, 1, false, SLOT_PLATBOX + 4},
      {19, 57, 1, false, SLOT_PLATBOX + 5}, {20, 57, 1, false, SLOT_PLATBOX + 6},
      {21, 57, 1, false, SLOT_PLATBOX + 7}}},
    {"page 3", subscr3,
     {{2, 27, 16, false, SLOT_VERIFY}, {4, 6, 11, false, SLOT_DATE}, {18, 52, 7, true, SLOT_AMOUNT},
      {19, 52, 19, false, SLOT_CARD}, {20, 52, 8, false, SLOT_EXPIRY}}},
};
// clang-format on
