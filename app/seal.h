// Sealing the record file for the bureau (--seal): the serving host can
// store records but not read them.
#pragma once

#include <cstddef>
#include <string>

#include "model/sealformat.h"

struct SEALKEY {
    unsigned char pub[SEAL_KEYBYTES] = {};
    bool set = false;
};

// Reads the bureau's public key from a key file. Returns false with the
// reason in err (without the program's name or a line end).
bool loadsealkey(const char* path, SEALKEY& key, std::string& err);

// Writes the sealed file of text[0..len) into sealed, which holds at least
// len + SEAL_OVERHEAD bytes; returns its length, or 0 when sealing failed.
size_t sealrecord(const SEALKEY& key, const char* text, size_t len, unsigned char* sealed);

// Wipes memory that held answers, in a way the compiler keeps.
void wipe(void* p, size_t len);
