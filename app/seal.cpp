/*
 * Loads a public key from a file and seals text to it with libsodium's sealed boxes. loadsealkey
 * comes first: it starts the library and tries the key with a trial seal, and only a key that
 * passes leaves key.set true.
 */
#include "app/seal.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

static_assert(SEAL_KEYBYTES == crypto_box_PUBLICKEYBYTES);
static_assert(SEAL_BOXBYTES == crypto_box_SEALBYTES);

bool loadsealkey(const char* path, SEALKEY& key, std::string& err)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        err = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    // One byte more than KEYFILE_BYTES, so a file that is too long gives a longer count instead of
    // passing for its own beginning.
    char text[KEYFILE_BYTES + 1];
    ssize_t n = 0;
    do
        n = read(fd, text, sizeof text);
    while (n < 0 && errno == EINTR);
    // Kept before close, which may change errno.
    const int why = errno;
    close(fd);
    if (n < 0) {
        err = std::string(path) + ": " + std::strerror(why);
        return false;
    }
    if (!keyfromtext({text, static_cast<size_t>(n)}, key.pub)) {
        err = std::string(path) + ": not a key file (64 lowercase hex digits and a line feed)";
        return false;
    }
    // A result of 1 means the library was already started, so only a negative one is a failure.
    if (sodium_init() < 0) {
        err = "the sealing library could not start";
        return false;
    }
    // A key of low order (all zeros, say) takes no sealed box: found out
    // now, before the form, and not once the answers are in.
    const char probe[] = "probe";
    unsigned char box[sizeof probe + SEAL_OVERHEAD];
    key.set = true;
    if (sealrecord(key, probe, sizeof probe, box) == 0) {
        key.set = false;
        err = std::string(path) + ": not a key that a record can be sealed to";
    }
    return key.set;
}

size_t sealrecord(const SEALKEY& key, const char* text, size_t len, unsigned char* sealed)
{
    // The magic stands unencrypted ahead of the box.
    std::memcpy(sealed, SEAL_MAGIC.data(), SEAL_MAGIC.size());
    const auto* in = static_cast<const unsigned char*>(static_cast<const void*>(text));
    if (crypto_box_seal(sealed + SEAL_MAGIC.size(), in, len, key.pub) != 0)
        return 0;
    return len + SEAL_OVERHEAD;
}

void wipe(void* p, size_t len) { sodium_memzero(p, len); }
