// app/ is the program itself: start-up and the command line, the answer
// store and its valid-value lists, the page table and the sequencer, the
// record file, and the program's own words. It includes the pages, the form
// engine, the answers' shape and the record's layout (model/), and of the
// platform only its services (platform/platform.h) and code page.
//
// The program's run: the keyboard status record, the screen clear, the page
// sequencer and its confirmation screen. The answer store and the lists are
// in app/answers.h.
#pragma once

#include "app/answers.h"
#include "platform/platform.h"

extern KBDSTATUS kbstatus;

// The whole screen blank, in light grey on black; the result of the video call.
int clearscreen();

// The whole run after start-up; the result is the exit status.
int subscr();
// The confirmation screen: 0 when the answer is Y, 1 otherwise.
int subscrdone();
