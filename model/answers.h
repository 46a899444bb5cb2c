// The answers' shape: how many there are, how long each can be, which slot
// holds which question's answer, and the labels of the boxes.
//
// model/ holds what the program and talvex-read both know of the answers and
// of the record file made of them: this header, and the record's layout in
// model/recordformat.h. Its headers include the C++ standard library and
// each other only, declare no global and keep no state, so the reader can
// read records without anything of the program.
//
// Every answer of a run lives in one slot, at a number fixed per question.
// The pages bind their fields to these slots, the sequencer reads the
// subscription boxes and the confirmation, and the record takes its columns
// from them: the names below are the only way any of them refers to a slot.
#pragma once

#include <cstddef>

constexpr int ISTR_SLOTS = 90;

// An answer holds at most ANSWER_MAX characters and its terminator: it is
// the value buffer of the field that edits it.
constexpr size_t ANSWER_BUF = 82;
constexpr size_t ANSWER_MAX = ANSWER_BUF - 1;

// One NUL-terminated answer per slot.
using ANSWERS = char[ISTR_SLOTS][ANSWER_BUF];

// Page 1: name, business address, phones, the subscription choice and the job.
constexpr int SLOT_FIRSTNAME = 0;
constexpr int SLOT_LASTNAME = 1;
constexpr int SLOT_TITLE = 2;  // job title in words
constexpr int SLOT_COMPANY = 3;
constexpr int SLOT_ADDRDETAIL = 4;  // optional address details: department, box
constexpr int SLOT_ADDRESS = 5;     // the required address line
constexpr int SLOT_CITY = 6;
constexpr int SLOT_STATE = 7;
constexpr int SLOT_ZIP = 8;
constexpr int SLOT_ZIPEXT = 9;
constexpr int SLOT_COUNTRY = 10;
constexpr int SLOT_WORKPHONE = 11;
constexpr int SLOT_HOMEPHONE = 12;
constexpr int SLOT_YES = 13;        // box "YES, add me as a new subscriber"
constexpr int SLOT_NO = 14;         // box "No, I do not want a subscription"
constexpr int SLOT_JOBLETTER = 15;  // letter of the job-title option
constexpr int SLOT_JOBOTHER = 16;   // other job title, specified

// Page 2: the four letter questions and the two groups of boxes, each group
// in consecutive slots, its first box the lowest bit of the group's mask.
constexpr int SLOT_INTEREST = 20;
constexpr int SLOT_REGISTERED = 21;
constexpr int SLOT_PURCHASES = 22;
constexpr int SLOT_SYSTEMS = 23;
constexpr int SLOT_HOSTBOX = 24;  // "Mainframe", the first host and network box
constexpr int HOSTBOXES = 6;
constexpr int SLOT_PLATBOX = 30;  // "OS/2", the first platform box
constexpr int PLATBOXES = 8;
// The boxes' labels as page 2 shows them, in slot order.
// clang-format off
constexpr const char* HOSTBOX_LABELS[HOSTBOXES] = {
    "Mainframe", "AS/400", "Other mini or midrange", "OS/2-based network", "Other network",
    "No networks, mainframes, or minis",
};
constexpr const char* PLATBOX_LABELS[PLATBOXES] = {
    "OS/2", "DOS", "Windows", "UNIX", "Macintosh", "S/36", "S/38", "AS/400",
};
// clang-format on

// Page 3: verification, date and the paid subscription.
constexpr int SLOT_VERIFY = 40;  // mother's maiden name
constexpr int SLOT_DATE = 41;
constexpr int SLOT_AMOUNT = 42;
constexpr int SLOT_CARD = 43;
constexpr int SLOT_EXPIRY = 44;

// The confirmation screen's Y or N.
constexpr int SLOT_CONFIRM = 60;

static_assert(SLOT_HOSTBOX + HOSTBOXES <= SLOT_PLATBOX && SLOT_PLATBOX + PLATBOXES <= SLOT_VERIFY);
static_assert(SLOT_CONFIRM < ISTR_SLOTS);
