// The record file this run created and has not closed yet, shared by the
// file services that create it by name (file.cpp) and those that deliver it
// into a spool (spool.cpp).
#pragma once

#include <limits.h>
#include <sys/types.h>

#include <csignal>

#include "platform/platform.h"

// Kept in fixed storage, for it is removed from a signal handler too. The
// names may be read there while they change: every name is checked against
// the file's device and inode before anything is done to it, so a name
// caught half-written leads nowhere.
// The few numbers come first and the names last, so that a file created by
// name touches the first page of this alone.
struct CREATED {
    dev_t dev = 0;
    ino_t ino = 0;
    int fd = -1;
    bool delivered = false;  // it stands in the spool's new/
    volatile sig_atomic_t open = 0;
    char name[PATH_MAX] = {};   // where the file stands
    char next[PATH_MAX] = {};   // during a move: the name it is moved to, else empty
    char spool[PATH_MAX] = {};  // the spool folder; empty for a file created by name
};

extern CREATED created;

// Empties one of the names. One that is empty already is not written: a
// page of them never written is never part of the run's memory.
inline void emptyname(char* name)
{
    if (name[0] != '\0')
        name[0] = '\0';
}

// Creates `path` new (never through a link) for reading and writing, with
// mode 0600 and, when `lock` is set, an exclusive lock, and takes it as the
// created file. The errno value on failure, with nothing left behind.
int createnew(const char* path, bool lock, HFILE* handle);

// Removes `path` where it is the created file.
void unlinkifcreated(const char* path);
