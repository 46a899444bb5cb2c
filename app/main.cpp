/*
 * Runs start-up in a fixed order: memory is hidden before any answer exists, the command line is
 * settled before the terminal opens, and the form runs between conopen and conclose.
 */
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/usage.h"
#include "app/words.h"

int main(int argc, char** argv)
{
    // The answers (a card number among them) never go into a core file.
    if (const int err = DosHideMemory(); err != 0) {
        std::fprintf(stderr, "talvex: cannot keep the answers out of core files: %s\n", std::strerror(err));
        return 2;
    }
    if (const int status = commandline(argc, argv); status >= 0)
        return status;

    conwords(screenwords);
    const char* why = nullptr;
    if (conopen(&why) != 0) {
        std::fprintf(stderr, "talvex: %s\n", why);
        return 2;
    }

    KbdGetStatus(&kbstatus, 0);
    // Turns binary mode on and ASCII mode off; the other mask bits stay as KbdGetStatus gave them.
    kbstatus.mask = static_cast<uint16_t>((kbstatus.mask | KBD_BINARY) & ~KBD_ASCII);
    KbdSetStatus(&kbstatus, 0);

    DosSetSigHandler(nullptr, nullptr, nullptr, SIGA_IGNORE, SIG_CTRLBREAK);
    DosSetSigHandler(nullptr, nullptr, nullptr, SIGA_IGNORE, SIG_CTRLC);

    fillpics();

    clearscreen();

    const int status = subscr();
    conclose();
    return status;
}
