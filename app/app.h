// The program's global data and its run: the answer store, the valid-value
// lists, the keyboard status record, the page sequencer and the record file.
#pragma once

#include "form/form.h"
#include "platform/platform.h"

constexpr int ISTR_SLOTS = 90;

// Answer store: one NUL-terminated answer per slot, slot numbers fixed per
// question. Every input field edits its slot in place.
extern char istr[ISTR_SLOTS][FIELD_BUF];

// Valid-value lists, filled once at start-up.
extern char picX[10];
extern char picYN[10];
extern char picYND[10];
extern char picany[10];
extern char picTit[25];
extern char picInt[25];
extern char picSys[25];

extern KBDSTATUS kbstatus;

// The whole screen blank, in light grey on black; the result of the video call.
int clearscreen();

// Fills the valid-value lists with their fixed contents.
void fillpics();

// The whole run after start-up; the result is the exit status.
int subscr();
int subscrdone();

// The question pages; each returns the form exit code that ended it.
int subscr1();
int subscr2();
int subscr3();
