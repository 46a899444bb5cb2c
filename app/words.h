// The program's own words that the console shows around the form: the key
// legend under it, and the notice in its place on a terminal too small for
// it. Handed to the console before it opens.
#pragma once

#include "platform/platform.h"

extern constinit const CONWORDS screenwords;
