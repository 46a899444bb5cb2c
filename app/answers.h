// The answer store and the valid-value lists.
//
// The store's shape, its slots by name and the boxes' labels are in
// model/answers.h; the store itself, which the pages' fields edit in place,
// lives here.
#pragma once

#include "form/form.h"
#include "model/answers.h"

// Every answer is edited in place by its field, so a slot is exactly one of
// the editor's value buffers.
static_assert(ANSWER_BUF == FIELD_BUF);

extern ANSWERS istr;

// Valid-value lists, each entry followed by a comma; the empty list allows
// any value. Filled once at start-up.
extern char picX[10];
extern char picYN[10];
extern char picYND[10];
extern char picany[10];
extern char picTit[25];
extern char picInt[25];
extern char picSys[25];

// Fills the valid-value lists with their fixed contents.
void fillpics();
