// Runs of a program in a pseudo-terminal of 80 x 25 with TERM=xterm-256color
// in a UTF-8 locale, each in a folder of its own, for the comparison with
// talvex's peers (peers.cpp): keys typed one at a time, each once the output
// for the last has arrived, the output timed and counted, and the child's
// resource use as wait4 reports it. A stretch of output is complete once it
// has been quiet for quietms after its first byte.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Quiet that ends a frame, in ms: 30, longer under valgrind, which runs the
// program many times slower.
extern int quietms;

double nowms();

// One measured stretch of output.
struct SPAN {
    double ms = 0;  // from its start to its last byte
    size_t bytes = 0;
};

struct KEY {
    std::string bytes;
    bool measured = true;
};

// A script: keys typed one at a time, each once the last frame is complete.
struct SCRIPT {
    std::string name;
    std::vector<KEY> keys;
    bool tostore = false;  // the keys end the run with the record stored
    int quietms = -1;      // the quiet that ends a key's output; -1: the frames' (quietms)
};

struct RESULT {
    SPAN first;              // start to the first frame
    std::string firstbytes;  // ... its bytes
    SPAN measured;           // the measured keys, their times added up
    int chars = 0;           // measured keys
    long rsskb = 0;          // the child's peak resident memory
    double cpums = 0;        // the child's CPU time, user and system, to its end
    long minflt = 0;         // ... and its minor page faults
    double keysus = 0;   // its time on a CPU from the first measured key to the last key's output (schedstat)
    bool ended = false;  // it ended by itself with status 0
    bool stored = false;  // ... leaving a record in talvex.sub (a script that stores)
};

// How a run ends once its script is typed: SIGTERM to the program started,
// or to its child (the program a tracer such as strace runs).
enum class ENDING { PROGRAM, CHILD };

// Runs argv through `script` in a fresh folder, which is removed after.
RESULT runonce(const std::vector<std::string>& argv, const SCRIPT& script, ENDING ending = ENDING::PROGRAM);

// A program started in a pseudo-terminal of its own, in folder `dir`, with
// the environment of every run; the master's descriptor is close-on-exec.
struct PTYCHILD {
    pid_t pid = -1;
    int master = -1;
};
PTYCHILD ptystart(const std::vector<std::string>& argv, const std::string& dir);

// A new folder under the temporary folder, named after `what`.
std::string tempfolder(const std::string& what);

// Keys for each character of `text`.
std::vector<KEY> typed(const std::string& text, bool measured = true);
std::vector<KEY> operator+(std::vector<KEY> a, const std::vector<KEY>& b);
std::vector<KEY> repeat(const std::string& key, int n, bool measured = false);

struct STATS {
    double median;
    double low;
    double high;
};
STATS stats(std::vector<double> v);
