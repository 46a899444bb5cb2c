// talvex-read's command line.
#pragma once

#include <string>
#include <vector>

#include "reader/readout.h"

enum class FORMAT { CSV, JSON };

struct SECRETKEY;

struct OPTIONS {
    FORMAT format = FORMAT::CSV;
    CARDSHOW card = CARDSHOW::LAST4;
    FORMULAS formulas = FORMULAS::GUARD;
    bool check = false;
    bool header = true;
    bool quiet = false;
    const char* list = nullptr;      // --files-from: the file that names the files ("-": standard input)
    bool nul = false;                // the list's names end in NUL, not in a line end
    unsigned jobs = 0;               // worker threads; 0: as many as the CPUs the process may use
    std::string into;                // the database to import into; empty: none
    std::string done;                // with into: the folder the stored files move to
    std::string key;                 // --key: the bureau's secret key file; empty: none
    std::string keygen;              // --keygen: the prefix of a new key pair's files; empty: none
    std::vector<std::string> names;  // in order, before the list's; none and no list: standard input
    // The key loaded from key's file, set before the run.
    const SECRETKEY* secret = nullptr;
};

// Parses the command line into opt. Returns -1 to go on, or the status to
// exit with: after --help or --version, or a usage error, both written.
int parseoptions(int argc, char** argv, OPTIONS& opt);

// Writes all of s to fd. A write that fails ends the run with status 2 and
// a message: output that is not stored is not a result.
void writefd(int fd, std::string_view s);
