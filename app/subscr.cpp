#include <algorithm>
#include <cstring>
#include <iterator>

#include "app/answers.h"
#include "app/app.h"
#include "app/record.h"
#include "pages/pages.h"

namespace {

// The question pages in the order they are shown.
int (*const pages[])() = {subscr1, subscr2, subscr3};
constexpr int NPAGES = static_cast<int>(std::size(pages));

// Exactly one of the two subscription boxes of the first page is marked.
bool choicemade() { return (istr[SLOT_YES][0] == 'X') != (istr[SLOT_NO][0] == 'X'); }

// Every answer empty. A slot that is empty through and through is not
// written: the answers' pages stay out of the run's memory until typed into.
void clearanswers()
{
    for (auto& slot : istr) {
        if (std::any_of(std::begin(slot), std::end(slot), [](char c) { return c != '\0'; }))
            std::memset(slot, 0, sizeof slot);
    }
}

}  // namespace

int clearscreen()
{
    static constexpr uint8_t blank[2] = {' ', 0x07};
    return VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 0xFFFF, blank, 0);
}

int subscrdone()
{
    istr[SLOT_CONFIRM][0] = '\0';
    static const FIELD texts[] = {
        text(0, 0, 0x07, "Have you finished entering data (Y or N)?"),
        text(2, 0, 0x0A, "Hit PgDn after answering to complete processing"),
    };
    const FIELD fields[] = {
        {0, 42, 1, {"A", picYN, 0x0A, JUST_LEFT}, istr[SLOT_CONFIRM]},
    };
    setform(fields, 1, texts, 2);
    cyclefld(fields, 1);
    return istr[SLOT_CONFIRM][0] == 'Y' ? 0 : 1;
}

int subscr()
{
    HFILE file = -1;
    if (createrecord(&file) != 0)
        return 1;
    clearanswers();

    int page = 0;
    while (page >= 0 && page < NPAGES) {
        clearscreen();
        const int code = pages[page]();
        if (code == FORM_ACCEPT || code == FORM_PGDN)
            ++page;
        else if (code == FORM_PGUP && page > 0)
            --page;
        if (!choicemade())
            page = 0;
        if (page >= NPAGES) {
            clearscreen();
            if (subscrdone() != 0)
                page = NPAGES - 1;
        }
    }

    char text[OUTPUT_MAX];
    const size_t len = buildrecord(istr, text);
    keeprecord(file, text, len);
    return clearscreen();
}
