// The command line, read before the terminal is touched. --help and
// --version are answered without a terminal, and anything after them, or
// any other first argument, is ignored. --spool=DIR and --seal=KEYFILE, in
// either order, set where and how the record goes (delivery, app/record.h);
// with them no other argument is taken.
#pragma once

// The exit status when the program is to end at once: 0 after the usage or
// the version was printed on standard output, 1 when it could not be
// written, 2 for a wrong argument or a key that cannot be loaded (with a
// line on standard error); -1 when the form is to run.
int commandline(int argc, char** argv);
