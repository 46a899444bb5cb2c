// Sealed record files on the bureau's side: the secret key that opens them,
// opening one, and making the bureau's key pair.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/sealformat.h"

// The bureau's key pair, held in memory locked against swapping where the
// system allows, and wiped when its handle ends.
struct SECRETKEY {
    unsigned char secret[SEAL_KEYBYTES] = {};
    unsigned char pub[SEAL_KEYBYTES] = {};  // derived from secret
};
using SECRETHANDLE = std::unique_ptr<SECRETKEY, void (*)(SECRETKEY*)>;

// Reads the secret key from the key file at path and derives its public
// key. Returns an empty handle with the reason in err (the file's name
// first, without the program's name or a line end). The hashing and sealing
// library must have started.
SECRETHANDLE loadsecretkey(const std::string& path, std::string& err);

// Whether a file's bytes are sealed: they begin with SEAL_MAGIC.
bool issealed(std::string_view bytes);

// Opens the sealed file's bytes into the first len bytes of text (made
// large enough for the longest record). Returns false with the reason in
// why (a message's text after the file's name, without a line end) when
// the file is longer than the longest record sealed, or does not open with
// the key.
bool unseal(const SECRETKEY& key, std::string_view sealed, std::vector<char>& text, size_t& len,
            std::string& why);

// Makes a new key pair: the secret key in PREFIX.key (mode 0600) and the
// public key in PREFIX.pub (mode 0644), whatever the umask. Neither file
// replaces one already there, and when either cannot be made neither is
// left. Returns false with the reason in err (the file's name first).
bool makekeypair(const std::string& prefix, std::string& err);
