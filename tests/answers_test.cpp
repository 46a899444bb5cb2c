// The answer slots by name: pages, sequencer and record all go through these
// names, so each must stand for the slot its question has always had.
#include <gtest/gtest.h>

#include "app/answers.h"

namespace {

struct NAMED {
    const char* name = nullptr;
    int value = 0;
    int expected = 0;
};

// Only a macro can print the name it is given.
#define SLOT(name, expected) \
    NAMED { #name, name, expected }

// clang-format off
const NAMED slots[] = {
    SLOT(SLOT_FIRSTNAME, 0),  SLOT(SLOT_LASTNAME, 1),   SLOT(SLOT_TITLE, 2),       SLOT(SLOT_COMPANY, 3),
    SLOT(SLOT_ADDRDETAIL, 4), SLOT(SLOT_ADDRESS, 5),    SLOT(SLOT_CITY, 6),        SLOT(SLOT_STATE, 7),
    SLOT(SLOT_ZIP, 8),        SLOT(SLOT_ZIPEXT, 9),     SLOT(SLOT_COUNTRY, 10),    SLOT(SLOT_WORKPHONE, 11),
    SLOT(SLOT_HOMEPHONE, 12), SLOT(SLOT_YES, 13),       SLOT(SLOT_NO, 14),         SLOT(SLOT_JOBLETTER, 15),
    SLOT(SLOT_JOBOTHER, 16),
    SLOT(SLOT_INTEREST, 20),  SLOT(SLOT_REGISTERED, 21), SLOT(SLOT_PURCHASES, 22), SLOT(SLOT_SYSTEMS, 23),
    SLOT(SLOT_HOSTBOX, 24),   SLOT(HOSTBOXES, 6),       SLOT(SLOT_PLATBOX, 30),    SLOT(PLATBOXES, 8),
    SLOT(SLOT_VERIFY, 40),    SLOT(SLOT_DATE, 41),      SLOT(SLOT_AMOUNT, 42),     SLOT(SLOT_CARD, 43),
    SLOT(SLOT_EXPIRY, 44),
    SLOT(SLOT_CONFIRM, 60),
    SLOT(ISTR_SLOTS, 90),
};
// clang-format on

TEST(Answers, EveryNameStandsForItsSlot)
{
    for (const NAMED& s : slots)
        EXPECT_EQ(s.value, s.expected) << s.name;
}

}  // namespace
