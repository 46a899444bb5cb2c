// form/ is the form engine, a file a concern, with this header its one
// public face. It knows nothing of the pages or the answers it edits, and
// includes only the console's services (platform/platform.h) and the code
// page (platform/cp437.h).
//
// The form engine: field records, drawing, the field cycle, the field editor
// and the acceptance of typed characters.
//
// A form is two arrays of FIELD: its texts (labels) and its input fields.
// setform draws both; cyclefld runs the input fields in array order until
// Ctrl-Enter, PgDn or PgUp ends the form on a field whose value passes its
// valid-value list. Values are edited in place in the strings the fields
// point at. The engine owns nothing and allocates nothing.
#pragma once

#include <cstdint>

struct FIELDFMT {
    const char* pic;    // picture governing typed characters: "A", "N.," ...
    const char* valid;  // valid-value list, each entry followed by a comma; "" allows all
    uint8_t attr;       // display attribute, for fill and text alike
    int16_t just;       // 0 left, 1 right, 2 centre; anything else is taken as left
};

struct FIELD {
    int16_t row;
    int16_t col;
    uint32_t maxlen;  // width on the screen; for an input field also its value's limit
    FIELDFMT fmt;
    char* str;  // a text's label (never written) or an input field's value
};

constexpr int16_t JUST_LEFT = 0;
constexpr int16_t JUST_RIGHT = 1;
constexpr int16_t JUST_CENTRE = 2;

// A value buffer holds at most FIELD_BUF - 1 characters and its terminator.
// Whatever a field's width, the editor never makes a value longer.
constexpr uint32_t FIELD_BUF = 82;

// Field exit codes, returned by infld.
constexpr int16_t FX_NEXT = 1;    // Tab
constexpr int16_t FX_PREV = 2;    // Shift-Tab
constexpr int16_t FX_ENTER = 3;   // Enter
constexpr int16_t FX_ACCEPT = 4;  // Ctrl-Enter
constexpr int16_t FX_PGDN = 10;   // PgDn
constexpr int16_t FX_PGUP = 11;   // PgUp

// Form exit codes, returned by cyclefld; while a form runs its result is 0.
constexpr int16_t FORM_ACCEPT = 128;
constexpr int16_t FORM_PGDN = 256;
constexpr int16_t FORM_PGUP = 512;

// Fixed settings of the engine for the whole run.
extern int16_t protocol;  // 0
extern int16_t mode;      // 1: typed characters are inserted, never typed over

int16_t setform(const FIELD* fields, int16_t nfields, const FIELD* texts, int16_t ntexts);
void WrtField(int16_t row, int16_t col, const char* text, uint32_t width, char fill, FIELDFMT fmt,
              uint32_t curpos);

int16_t cyclefld(const FIELD* fields, int16_t nfields);
int16_t fldchk(const char* value, const char* list);

int16_t infld(int16_t row, int16_t col, uint32_t maxlen, FIELDFMT fmt, char* str);
void appchar(char* str, FIELDFMT fmt, uint32_t* pos, char ch);
// Regroups the digits of a value of a grouped picture (a numeric one whose
// third character is "," or "."); under any other picture nothing changes.
void fmtcomma(uint32_t* pos, char* str, const char* pic);
