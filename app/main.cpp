#include <cstdio>

#include "app/app.h"

int main(int, char**)
{
    const char* why = nullptr;
    if (conopen(&why) != 0) {
        std::fprintf(stderr, "talvex: %s\n", why);
        return 2;
    }

    KbdGetStatus(&kbstatus, 0);
    kbstatus.mask = static_cast<uint16_t>((kbstatus.mask | KBD_BINARY) & ~KBD_ASCII);
    KbdSetStatus(&kbstatus, 0);

    DosSetSigHandler(nullptr, nullptr, nullptr, SIGA_IGNORE, SIG_CTRLBREAK);
    DosSetSigHandler(nullptr, nullptr, nullptr, SIGA_IGNORE, SIG_CTRLC);

    fillpics();

    const uint8_t blank[2] = {' ', 0x07};
    VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 0xFFFF, blank, 0);

    const int status = subscr();
    conclose();
    return status;
}
