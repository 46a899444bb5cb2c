// The two arguments the program answers without a terminal: --help and
// --version. Anything else on the command line is ignored.
#pragma once

// The exit status when the first argument asked for the usage or the
// version, which are then printed on standard output; -1 when the form is
// to run.
int commandline(int argc, char** argv);
