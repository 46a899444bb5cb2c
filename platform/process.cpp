#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>

#include "platform/platform.h"

// Both limits go to 0, so that nothing the run starts can raise them again;
// a process that is not dumpable writes no core file either, and its
// memory cannot be read through ptrace or /proc by its own user.
int DosHideMemory()
{
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_CORE, &none) != 0)
        return errno;
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : errno;
}
