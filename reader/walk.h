// The record files a run reads, in order: the names given, each directory
// among them walked for the record files beneath it, and the names read
// from a list (--files-from).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// One file to read.
struct FOUND {
    std::string path;  // as given, or the directory as given joined with what is beneath it
    size_t rel = 0;    // where the path relative to what was given starts: the file's own
                       // name for a file given, what is beneath the directory for a walk
};

struct WALK;

// A walk over the given names, in order; "-" is standard input. With list
// set, the names are read from that file instead ("-": standard input), one
// a line, or ended by NUL when nul is set.
std::unique_ptr<WALK, void (*)(WALK*)> walkof(std::vector<std::string> names, const char* list, bool nul);

// The next file of the walk; false at its end. A directory is walked
// depth first for regular files whose names end in ".sub", in byte order of
// their paths; symbolic links are not followed, names beginning with '.'
// are passed over, and a spool's tmp/ (beside its new/ and cur/) is not
// entered. A name given is taken as it is, whatever it ends in. A directory
// or list that cannot be read leaves a message (without the program's name,
// ending in a line end) in trouble, and the walk goes on past it.
bool nextfile(WALK& w, FOUND& f, std::string& trouble);

// The files found so far, those returned and those waiting in a directory
// already read; and whether that is all of them.
size_t foundsofar(const WALK& w);
bool walkdone(const WALK& w);
