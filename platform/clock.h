// The clock the terminal backend measures its waits by.
#pragma once

#include <time.h>

// Milliseconds on a clock that never goes back.
inline long nowms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}
