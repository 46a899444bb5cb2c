/*
 * Shows four questions answered by a letter and two groups of X boxes, with the boxes' labels
 * taken from the tables in model/answers.h. A box, its label and its bit in the record's mask are
 * tied together by one index, which has to agree in the text table, the field table and the label
 * array. The screen runs as on the other pages: setform with both tables, then cyclefld on the
 * fields, whose result is returned.
 */
#include "app/answers.h"
#include "pages/pages.h"

// Page 2: the qualification questions and the two groups of check boxes.
namespace {

// Box labels stand two columns right of their boxes: PLATBOX_LABELS[5] at row 19, column 59
// belongs to the box at column 57. The rows here run across the screen, so the platform indexes
// come as 0, 5, 1, 6 and so on; it is the index, not the place in this table, that must match the
// field's slot offset.
const FIELD texts[] = {
    text(0, 0, 0x0A, "Current OS/2 interest (enter one letter): "),
    text(1, 0, 0x07, "A) I use OS/2 2.0"),
    text(2, 0, 0x07, "B) I use OS/2 1.X"),
    text(3, 0, 0x07, "C) I plan to use OS/2 2.0 within the next year"),
    text(4, 0, 0x07, "D) I am thinking about using OS/2 2.0 within the next year"),
    text(5, 0, 0x07, "E) I have NO plans to use OS/2 2.0 within the next year"),
    text(7, 0, 0x0A, "Enter Y for registered user, N for not registerd, D if you don't know: "),
    text(9, 0, 0x0A, "Do you buy, recommend, or approve "),
    text(10, 0, 0x0A, "computer hardware/software purchases (Y or N): "),
    text(12, 0, 0x0A, "How many 386/486 systems are in use at your office"),
    text(13, 0, 0x0A, "(consultants: how many are in use by your clients)?"),
    text(14, 0, 0x07, "A) 1"),
    text(14, 9, 0x07, "D) 8-15"),
    text(14, 20, 0x07, "G) 64-127"),
    text(15, 0, 0x07, "B) 2-3"),
    text(15, 9, 0x07, "E) 16-31"),
    text(15, 20, 0x07, "H) 128+"),
    text(16, 0, 0x07, "C) 4-7"),
    text(16, 9, 0x07, "F) 32-63"),
    text(18, 0, 0x0A, "X all that are installed at your office:"),
    text(19, 2, 0x07, HOSTBOX_LABELS[0]),
    text(19, 47, 0x07, PLATBOX_LABELS[0]),
    text(19, 59, 0x07, PLATBOX_LABELS[5]),
    text(20, 2, 0x07, HOSTBOX_LABELS[1]),
    text(20, 47, 0x07, PLATBOX_LABELS[1]),
    text(20, 59, 0x07, PLATBOX_LABELS[6]),
    text(21, 2, 0x07, HOSTBOX_LABELS[2]),
    text(21, 47, 0x07, PLATBOX_LABELS[2]),
    text(21, 59, 0x07, PLATBOX_LABELS[7]),
    text(22, 2, 0x07, HOSTBOX_LABELS[3]),
    text(22, 47, 0x07, PLATBOX_LABELS[3]),
    text(23, 2, 0x07, HOSTBOX_LABELS[4]),
    text(23, 47, 0x07, PLATBOX_LABELS[4]),
    text(24, 2, 0x07, HOSTBOX_LABELS[5]),
};
constexpr int16_t NTEXTS = sizeof texts / sizeof texts[0];

}  // namespace

// The offset added to SLOT_HOSTBOX or SLOT_PLATBOX is the box's bit number in the mask: DOS (1)
// and Windows (2) marked give 2 + 4 = 6. AS/400 appears in both groups and counts separately, as 2
// in the host mask and 128 in the platform mask. Changing an offset therefore changes what the
// record says, even if the screen looks the same.
int subscr2()
{
    // row, col, width, {picture, list, attribute, justification}, answer slot.
    // The tab order runs down the letter fields, then down each column of boxes.
    const FIELD fields[] = {
        {0, 42, 1, {"A", picInt, 0x0A, JUST_LEFT}, istr[SLOT_INTEREST]},    // current interest
        {7, 71, 1, {"A", picYND, 0x0A, JUST_LEFT}, istr[SLOT_REGISTERED]},  // registered user
        {10, 47, 1, {"A", picYN, 0x0A, JUST_LEFT}, istr[SLOT_PURCHASES]},   // buys, recommends, approves
        {13, 53, 1, {"A", picSys, 0x0A, JUST_LEFT}, istr[SLOT_SYSTEMS]},    // number of 386/486 systems
        {19, 0, 1, {"A", picX, 0x0E, JUST_LEFT}, istr[SLOT_HOSTBOX + 0]},   // Mainframe
        {20, 0, 1, {"A", picX, 0x0E, JUST_LEFT}, istr[SLOT_HOSTBOX + 1]},   // AS/400
        {21, 0, 1, {"A", picX, 0x0E, JUST_LEFT}, istr[SLOT_HOSTBOX + 2]},   // Other mini or midrange
        {22, 0, 1, {"A", picX, 0x0E, JUST_LEFT}, istr[SLOT_HOSTBOX + 3]},   // OS/2-based network
        {23, 0, 1, {"A", picX, 0x0E, JUST_LEFT}, istr[SLOT_HOSTBOX + 4]},   // Other network
        {24, 0, 1, {"A", picX, 0x0E, JUST_LEFT}, istr[SLOT_HOSTBOX + 5]},   // No networks, mainframes, minis
        {19, 45, 1, {"A", picX, 0x0E, JUST_LEFT}, istr[SLOT_PLATBOX + 0]},  // OS/2
        {20, 45, 1, {"A", picX, 0x0E, JUST_LEFT}, istr[SLOT_PLATBOX + 1]},  // DOS
        {21, 45, 1, {"A", picX, 0x0E, JUST_LEFT}, istr[SLOT_PLATBOX + 2]},  // Windows
        {22, 45, 1, {"A", picX, 0x0E, JUST_LEFT}, istr[SLOT_PLATBOX + 3]},  // UNIX
        {23, 45, 1, {"A", picX, 0x0E, JUST_LEFT}, istr[SLOT_PLATBOX + 4]},  // Macintosh
        {19, 57, 1, {"A", picX, 0x0E, JUST_LEFT}, istr[SLOT_PLATBOX + 5]},  // S/36
        {20, 57, 1, {"A", picX, 0x0E, JUST_LEFT}, istr[SLOT_PLATBOX + 6]},  // S/38
        {21, 57, 1, {"A", picX, 0x0E, JUST_LEFT}, istr[SLOT_PLATBOX + 7]},  // AS/400
    };
    constexpr int16_t NFIELDS = sizeof fields / sizeof fields[0];
    // The 18 fields are 4 letters, 6 host boxes and 8 platform boxes; a box added to a group also
    // needs its slot, its label and a new HOSTBOXES or PLATBOXES.
    static_assert(NFIELDS == 18 && NTEXTS == 34);

    setform(fields, NFIELDS, texts, NTEXTS);
    return cyclefld(fields, NFIELDS);
}
