// The run's signals and its place among the terminal's jobs: every signal
// disposition of the program is set here.
//
// Ending signals (SIGTERM, SIGHUP), resizes and continuations are held back
// and let in only while the run waits (pollsignals), where nothing else is
// under way; their handlers only take note. The break keys, suspension, a
// closed pipe and a file-size limit never end the run. Every other signal
// whose default action ends the process (a crash among them) ends it at
// once, as it would without the program's handler, once the terminal is put
// back and the record file that holds no record is removed.
#pragma once

#include <poll.h>
#include <termios.h>

#include <string_view>

// The run is the terminal's foreground job (or the terminal has none), as
// the terminal says now: one system call.
bool front();
// Until the run is in front it stops, as a job that wants its terminal does,
// and waits to be brought to the front. False when it cannot be stopped: no
// shell controls it any more (an orphan) to bring it back.
bool waitfront();
// Out of the front, the run stops until it is brought back. False when it
// cannot be stopped (an orphan). Returns at once when an ending signal is
// waiting to be taken: no stop before it.
bool leavefront();
// Lets the run write to the terminal from the background, as its last act.
void writefrombackground();

// Sets the run's signal policy; from here on the held signals arrive only
// in pollsignals.
void signalsopen();
// How a run that cannot go on puts the terminal back: the terminal modes to
// set again (null for none) and the bytes to write to fd, all prepared
// here, outside the signal handler, and kept until set again. Empty bytes
// and no modes: the terminal is not the run's to put back.
void setcrashrestore(const termios* modes, int fd, std::string_view bytes);
// Waits for p's events until `deadline` (nowms; -1 for none) with every
// signal let in: ppoll's result, -1 with EINTR when a signal came.
int pollsignals(pollfd& p, long deadline);

// The ending signal that has come, 0 while none has.
int endingsignal();
// Whether the terminal was resized, or the run continued, since last asked.
bool takeresized();
bool takecontinued();
