// The sealed record file: what the form writes under --seal, and what the
// reader opens with the bureau's secret key.
//
// A sealed file is SEAL_MAGIC followed by a sealed box (X25519 and
// XSalsa20-Poly1305, anonymous sender) of the whole record file as it would
// otherwise be written. A key file holds one 32-byte key as 64 lowercase hex
// digits and a line feed.
#pragma once

#include <cstddef>
#include <string_view>

constexpr std::string_view SEAL_MAGIC = "TVXSEAL1";
constexpr size_t SEAL_KEYBYTES = 32;
// What the sealed box adds to its text: the sender's one-time public key
// and the authentication tag.
constexpr size_t SEAL_BOXBYTES = 32 + 16;
constexpr size_t SEAL_OVERHEAD = SEAL_MAGIC.size() + SEAL_BOXBYTES;
// A key file's text: the hex digits and the line feed.
constexpr size_t KEYFILE_BYTES = 2 * SEAL_KEYBYTES + 1;

// The key in a key file's text, into key; false when the text is not
// exactly 64 lowercase hex digits and a line feed.
constexpr bool keyfromtext(std::string_view text, unsigned char (&key)[SEAL_KEYBYTES])
{
    if (text.size() != KEYFILE_BYTES || text.back() != '\n')
        return false;
    for (size_t i = 0; i < SEAL_KEYBYTES; ++i) {
        unsigned v = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char c = text[2 * i + k];
            if (c >= '0' && c <= '9')
                v = v * 16 + static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v = v * 16 + static_cast<unsigned>(c - 'a' + 10);
            else
                return false;
        }
        key[i] = static_cast<unsigned char>(v);
    }
    return true;
}
