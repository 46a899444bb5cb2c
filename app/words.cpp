#include "app/words.h"

constinit const CONWORDS screenwords = {
    .legend = "Tab/Enter next field  Shift-Tab previous field  PgDn next page  PgUp previous page  "
              "Ctrl-J for Ctrl-Enter",
    .shortlegend = "Tab/Enter:next field S-Tab:previous PgDn:next page PgUp:prev page ^J:Ctrl-Enter",
    .termsize = "Terminal: %d x %d",
    .needsize = "talvex needs %d x %d.",
    .enlarge = "Please enlarge it.",
};
