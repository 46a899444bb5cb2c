/*
 * Presents the verification and payment screen, mostly fixed wording around five fields that edit
 * their answers in place in istr. The engine takes both tables in setform before cyclefld runs the
 * fields, and the caller receives cyclefld's result.
 */
#include "app/answers.h"
#include "pages/pages.h"

// Page 3: the verification code, the date and the optional paid subscription.
namespace {

// The two card labels both end at column 50, so that their fields line up with the amount field at
// column 52.
const FIELD texts[] = {
    text(0, 0, 0x07, "For electronic processing, the BPA requires a verification code"),
    text(1, 0, 0x07, "in lieu of a signature. Please enter "),
    text(2, 0, 0x0A, "your mother's maiden name: "),
    text(4, 0, 0x0A, "Date: "),
    text(4, 18, 0x0A, "(today's date as mm/dd/yy)"),
    text(6, 0, 0x07, "Free subscriptions can be delivered only to company"),
    text(7, 0, 0x07, "addresses in the United States. Additionally, you must meet the"),
    text(8, 0, 0x07, "qualifying criteria. Delivery of the magazine confirms acceptance -- "),
    text(9, 0, 0x07, "no other confirmation will be given."),
    text(11, 0, 0x07, "Alternatively, you may order a paid subscription. Subscription"),
    text(12, 0, 0x07, "rates (in US dollars) are $15 within the US, $30 to Canada and Mexico,"),
    text(13, 0, 0x07, "$45 via surface mail to other countries, and $70 via air mail to other"),
    text(14, 0, 0x07, "countries. Payment to our subscription bureau (Vardholm) may be made by"),
    text(15, 0, 0x07, "VISA or MasterCard. These introductory rates are valid until June 1, 1993."),
    text(17, 0, 0x07, "Enter the amount (in $US) you authorize charged to your card for a"),
    text(18, 0, 0x07, "1 year (6 issue) subscription to Veridane"),
    text(19, 39, 0x07, "Card Number:"),
    text(20, 35, 0x07, "Expiration Date:"),
};
constexpr int16_t NTEXTS = sizeof texts / sizeof texts[0];

}  // namespace

// The picture of the amount names the same '.' and ',' as DECIMAL_MARK and AMOUNT_GROUP in the
// record layout, so they must change together. An amount shown as 1,000 is recorded as 1000,
// because a comma in that unquoted column would split it in two.
int subscr3()
{
    // row, col, width, {picture, list, attribute, justification}, answer slot
    const FIELD fields[] = {
        {2, 27, 16, {"A", picany, 0x0A, JUST_LEFT}, istr[SLOT_VERIFY]},     // verification code
        {4, 6, 11, {"A", picany, 0x0A, JUST_LEFT}, istr[SLOT_DATE]},        // today's date
        {18, 52, 7, {"N.,", picany, 0x0E, JUST_RIGHT}, istr[SLOT_AMOUNT]},  // amount, digits grouped by ","
        {19, 52, 19, {"A", picany, 0x0E, JUST_LEFT}, istr[SLOT_CARD]},      // card number
        {20, 52, 8, {"A", picany, 0x0E, JUST_LEFT}, istr[SLOT_EXPIRY]},     // card expiration date
    };
    constexpr int16_t NFIELDS = sizeof fields / sizeof fields[0];
    // Both counts come from the arrays themselves; this line makes a change in either table a
    // deliberate one.
    static_assert(NFIELDS == 5 && NTEXTS == 18);

    setform(fields, NFIELDS, texts, NTEXTS);
    return cyclefld(fields, NFIELDS);
}
