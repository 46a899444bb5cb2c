// The answer slots, the pages' fields and the record's columns must agree:
// every named slot is a slot of its own, every field's answer goes into
// exactly one column of the record, and every answer column is filled by
// exactly one field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/answers.h"
#include "model/recordformat.h"
#include "platform/script.h"
#include "tests/pagefields.h"

namespace {

// A name's slots: one, or a group of boxes.
struct NAMED {
    const char* name = nullptr;
    int first = 0;
    int count = 1;
};

// Only a macro can print the name it is given.
#define SLOT(name) \
    NAMED { #name, name, 1 }
#define GROUP(first, count) \
    NAMED { #first, first, count }

// clang-format off
const NAMED names[] = {
    SLOT(SLOT_FIRSTNAME), SLOT(SLOT_LASTNAME), SLOT(SLOT_TITLE), SLOT(SLOT_COMPANY), SLOT(SLOT_ADDRDETAIL),
    SLOT(SLOT_ADDRESS), SLOT(SLOT_CITY), SLOT(SLOT_STATE), SLOT(SLOT_ZIP), SLOT(SLOT_ZIPEXT),
    SLOT(SLOT_COUNTRY), SLOT(SLOT_WORKPHONE), SLOT(SLOT_HOMEPHONE), SLOT(SLOT_YES), SLOT(SLOT_NO),
    SLOT(SLOT_JOBLETTER), SLOT(SLOT_JOBOTHER),
    SLOT(SLOT_INTEREST), SLOT(SLOT_REGISTERED), SLOT(SLOT_PURCHASES), SLOT(SLOT_SYSTEMS),
    GROUP(SLOT_HOSTBOX, HOSTBOXES), GROUP(SLOT_PLATBOX, PLATBOXES),
    SLOT(SLOT_VERIFY), SLOT(SLOT_DATE), SLOT(SLOT_AMOUNT), SLOT(SLOT_CARD), SLOT(SLOT_EXPIRY),
    SLOT(SLOT_CONFIRM),
};
// clang-format on

TEST(Answers, NoTwoNamesShareASlot)
{
    std::vector<const char*> owner(ISTR_SLOTS, nullptr);
    for (const NAMED& n : names) {
        for (int s = n.first; s < n.first + n.count; ++s) {
            ASSERT_TRUE(s >= 0 && s < ISTR_SLOTS) << n.name << " holds slot " << s;
            EXPECT_EQ(owner[s], nullptr) << n.name << " and " << owner[s] << " share slot " << s;
            owner[s] = n.name;
        }
    }
}

// A field that goes into no column: the No box, whose only use is that it
// is not marked together with the YES box.
bool unrecorded(int slot) { return slot == SLOT_NO; }

// The slots a column takes its answer from: a mask every box of its group.
int slotsof(const COLUMN& c)
{
    if (c.slot == NO_SLOT)
        return 0;
    return c.kind == COLKIND::MASK ? c.count : 1;
}

// How many of the record's columns an answer goes into.
int columnsof(int slot)
{
    int n = 0;
    for (const COLUMN& c : RECORD_COLUMNS)
        if (slot >= c.slot && slot < c.slot + slotsof(c))
            ++n;
    return n;
}

// Each answer is a code of its own, high in the code page, where no label
// and no fill character is.
constexpr int FIRST_CODE = 0x80;
static_assert(FIRST_CODE + ISTR_SLOTS <= 0x100);

// The slots the pages' fields show, found on the screen: every slot holds
// its own code, and each field, drawn by its page, shows the code of the
// slot it edits. -1 for a field that shows none.
std::vector<int> boundslots()
{
    std::vector<int> slots;
    for (const PAGEFIELDS& p : pagefields) {
        script_reset();
        fillpics();
        for (int s = 0; s < ISTR_SLOTS; ++s) {
            std::memset(istr[s], 0, sizeof istr[s]);
            istr[s][0] = static_cast<char>(FIRST_CODE + s);
        }
        try {
            p.page();  // no keys: the page stops on its first field, every field drawn
        } catch (const script_exhausted&) {
        }
        for (const INPUT& f : p.fields) {
            const auto shown = static_cast<uint8_t>(screen_row(f.row)[f.right ? f.col + f.width - 1 : f.col]);
            const int slot = shown - FIRST_CODE;
            slots.push_back(slot >= 0 && slot < ISTR_SLOTS ? slot : -1);
        }
    }
    return slots;
}

TEST(Answers, EveryFieldGoesIntoExactlyOneColumn)
{
    for (const int slot : boundslots()) {
        ASSERT_NE(slot, -1) << "a field shows no slot of its own";
        EXPECT_EQ(columnsof(slot), unrecorded(slot) ? 0 : 1) << "columns of slot " << slot;
    }
}

TEST(Answers, EveryAnswerColumnIsFilledByExactlyOneField)
{
    const std::vector<int> bound = boundslots();
    for (size_t i = 0; i < RECORD_NCOLUMNS; ++i) {
        const COLUMN& c = RECORD_COLUMNS[i];
        for (int slot = c.slot; slot < c.slot + slotsof(c); ++slot)
            EXPECT_EQ(std::count(bound.begin(), bound.end(), slot), 1)
                << "column " << i + 1 << " (" << c.name << "), slot " << slot;
    }
}

}  // namespace
