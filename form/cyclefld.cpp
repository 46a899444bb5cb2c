#include "form/form.h"

// Runs the form's input fields in array order, from the first, until
// Ctrl-Enter, PgDn or PgUp ends it. A field whose value fails its list
// cannot be left by any key. With no fields there is nothing to run.
int16_t cyclefld(const FIELD* fields, int16_t nfields)
{
    if (nfields <= 0)
        return 0;
    int16_t result = 0;
    int16_t i = 0;
    while (result < FORM_ACCEPT) {
        const FIELD& f = fields[i];
        int16_t code = infld(f.row, f.col, f.maxlen, f.fmt, f.str);
        if (!fldchk(f.str, f.fmt.valid))
            continue;
        switch (code) {
        case FX_NEXT:
        case FX_ENTER:
            i = static_cast<int16_t>(i + 1 == nfields ? 0 : i + 1);
            break;
        case FX_PREV:
            i = static_cast<int16_t>(i == 0 ? nfields - 1 : i - 1);
            break;
        case FX_ACCEPT:
            result = FORM_ACCEPT;
            break;
        case FX_PGDN:
            result = FORM_PGDN;
            break;
        case FX_PGUP:
            result = FORM_PGUP;
            break;
        default:
            break;
        }
    }
    return result;
}
