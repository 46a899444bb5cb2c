/*
 * Lays out the first screen as a table of fixed texts and a table of editable fields, then hands
 * both to the form engine. The last member of a field row points into istr, so the engine edits
 * the answer in its slot and nothing is copied out afterwards. setform comes first with both
 * tables; cyclefld then runs the fields, and its result is the page's exit code.
 */
#include "app/answers.h"
#include "pages/pages.h"

// Page 1: name, business address, phones, the subscription choice and the
// job category.
namespace {

// Lengths come from the labels, but positions are set by hand: "First name: " is 12 characters
// from column 2, so its field starts at column 14, and a longer label would run under it. The job
// letters printed here skip G and K, while the letter field gets its list from picTit, so a change
// to the options concerns both.
const FIELD texts[] = {
    text(0, 0, 0x0A, "Please read the documentation to ensure proper processing of your request"),
    text(2, 2, 0x07, "First name: "),
    text(2, 27, 0x07, "Last name: "),
    text(3, 7, 0x07, "Title: "),
    text(4, 5, 0x07, "Company: "),
    text(4, 40, 0x07, "Business address required"),
    text(5, 5, 0x0E, "Address: "),
    text(5, 40, 0x0E, "Optional details (e.g., dept, box, etc.)"),
    text(6, 5, 0x07, "Address:"),
    text(6, 40, 0x07, "(required)"),
    text(7, 1, 0x07, "City/St/Zip: "),
    text(7, 41, 0x07, "-"),
    text(7, 49, 0x0E, "Country: "),
    text(8, 58, 0x0E, "leave blank for USA"),
    text(9, 0, 0x07, "Phone (work): "),
    text(9, 31, 0x0A, "required for verification"),
    text(10, 0, 0x07, "Phone (home): "),
    text(12, 0, 0x0A, "I wish to receive a subscription to Veridane"),
    text(13, 2, 0x07, "X only one: "),
    text(13, 16, 0x07, "YES, add me as a new subscriber"),
    text(14, 16, 0x07, "No, I do not want a subscription"),
    text(16, 0, 0x0A, "Enter the letter of the option "),
    text(17, 0, 0x0A, "that best describes your title: "),
    text(18, 0, 0x07, "A) president/owner/partner"),
    text(18, 42, 0x07, "I) programmer, programmer/analyst"),
    text(19, 0, 0x07, "B) VP/financial ofr/treasurer/controller"),
    text(19, 42, 0x07, "J) Computer educator"),
    text(20, 0, 0x07, "C) manager/supervisor"),
    text(20, 42, 0x07, "L) Computer consultant"),
    text(21, 0, 0x07, "D) MIS/DP specialist"),
    text(21, 42, 0x07, "M) professional"),
    text(22, 0, 0x07, "E) Communications/Network specialist"),
    text(22, 42, 0x07, "N) other (specify): "),
    text(23, 0, 0x07, "F) Microcomputer specialist"),
    text(24, 0, 0x07, "H) Systems analyst"),
};
constexpr int16_t NTEXTS = sizeof texts / sizeof texts[0];

}  // namespace

// Rows bind to answers by slot name, so moving a row does not change the record's columns. Row 7
// is tightly packed: the zip takes columns 34 to 40, the dash 41 and the extension 42 to 45.
int subscr1()
{
    // row, col, width, {picture, list, attribute, justification}, answer slot
    const FIELD fields[] = {
        {2, 14, 12, {"A", picany, 0x0A, JUST_LEFT}, istr[SLOT_FIRSTNAME]},   // first name
        {2, 38, 16, {"A", picany, 0x0A, JUST_LEFT}, istr[SLOT_LASTNAME]},    // last name
        {3, 14, 25, {"A", picany, 0x07, JUST_LEFT}, istr[SLOT_TITLE]},       // title, in words
        {4, 14, 25, {"A", picany, 0x0A, JUST_LEFT}, istr[SLOT_COMPANY]},     // company
        {5, 14, 25, {"A", picany, 0x0E, JUST_LEFT}, istr[SLOT_ADDRDETAIL]},  // optional address details
        {6, 14, 25, {"A", picany, 0x0A, JUST_LEFT}, istr[SLOT_ADDRESS]},     // address, required
        {7, 14, 15, {"A", picany, 0x0A, JUST_LEFT}, istr[SLOT_CITY]},        // city
        {7, 30, 3, {"A", picany, 0x0A, JUST_LEFT}, istr[SLOT_STATE]},        // state
        {7, 34, 7, {"A", picany, 0x0A, JUST_RIGHT}, istr[SLOT_ZIP]},         // zip code, ends next to "-"
        {7, 42, 4, {"A", picany, 0x0E, JUST_LEFT}, istr[SLOT_ZIPEXT]},       // zip extension
        {7, 58, 15, {"A", picany, 0x0E, JUST_LEFT}, istr[SLOT_COUNTRY]},     // country
        {9, 14, 16, {"A", picany, 0x0A, JUST_LEFT}, istr[SLOT_WORKPHONE]},   // work phone
        {10, 14, 16, {"A", picany, 0x07, JUST_LEFT}, istr[SLOT_HOMEPHONE]},  // home phone
        {13, 14, 1, {"A", picX, 0x0A, JUST_LEFT}, istr[SLOT_YES]},           // box "YES, add me ..."
        {14, 14, 1, {"A", picX, 0x07, JUST_LEFT}, istr[SLOT_NO]},            // box "No, I do not want ..."
        {17, 32, 1, {"A", picTit, 0x0A, JUST_LEFT}, istr[SLOT_JOBLETTER]},   // job category letter
        {23, 45, 25, {"A", picany, 0x0A, JUST_LEFT}, istr[SLOT_JOBOTHER]},   // "N) other (specify): "
    };
    constexpr int16_t NFIELDS = sizeof fields / sizeof fields[0];
    // Adding or dropping a row stops the build until the count here is changed with it.
    static_assert(NFIELDS == 17 && NTEXTS == 35);

    // fields lives only until this function returns, which covers both calls; the answers outlast
    // it in istr.
    setform(fields, NFIELDS, texts, NTEXTS);
    return cyclefld(fields, NFIELDS);
}
