/*
 * Gives the console its wording, constant-initialised and so ready before any code runs.
 */
#include "app/words.h"

#include "app/keyhelp.h"

constinit const CONWORDS screenwords = {
    .legend = KEYLEGEND,
    .shortlegend = KEYLEGEND_SHORT,
    .termsize = "Terminal: %d x %d",
    .needsize = "talvex needs %d x %d.",
    .enlarge = "Please enlarge it.",
};
