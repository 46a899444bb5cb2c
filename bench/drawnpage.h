// A page of the form as it stands when it waits for its first key, drawn on
// the scripted console, for the benchmarks that measure what it shows.
#pragma once

#include "app/app.h"
#include "platform/screen.h"
#include "platform/script.h"

inline SCREEN drawnpage(int (*page)())
{
    script_reset();
    clearscreen();
    try {
        page();
    } catch (const script_exhausted&) {
        // The page is drawn and waits for its first key.
    }
    return screen;
}
