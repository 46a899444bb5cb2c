// xterm-256color's description in a UTF-8 locale, read as the console reads
// it (descread on a descriptor that is no terminal), for the benchmarks that
// draw what the form sends there.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/termdesc.h"

inline const TERMDESC& xtermdesc(const char* who)
{
    static const TERMDESC& desc = [who]() -> const TERMDESC& {
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const char* why = "";
        if (descread(fd, &why) != 0) {
            std::fprintf(stderr, "%s: %s\n", who, why);
            std::exit(1);
        }
        ::close(fd);
        return termdesc();
    }();
    return desc;
}
