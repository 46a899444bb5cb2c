/*
 * Loads the bureau's secret key from a hex text file, opens sealed record bytes with it, and makes
 * new key pairs as two such files. Loading derives the public half from the secret one, because
 * opening a sealed box takes both. Keys live in a handle that wipes them when it ends, and their
 * hex text passes through stack buffers that are wiped after use. The file helpers report failure
 * through errno, so it is saved across any call that could change it.
 */
#include "reader/unseal.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "reader/names.h"
#include "reader/readfile.h"

// libsodium takes bare pointers to these buffers, so a size that differed from its own would read
// or write past them; the build stops instead.
static_assert(SEAL_KEYBYTES == crypto_box_SECRETKEYBYTES);
static_assert(SEAL_KEYBYTES == crypto_box_PUBLICKEYBYTES);
static_assert(SEAL_KEYBYTES == crypto_scalarmult_BYTES);
static_assert(SEAL_BOXBYTES == crypto_box_SEALBYTES);

namespace {

// The longest sealed file: the longest record, sealed.
constexpr size_t SEALED_FILE_MAX = SEALED_READ_MAX - 1;

const unsigned char* bytesof(std::string_view s)
{
    return static_cast<const unsigned char*>(static_cast<const void*>(s.data()));
}

void freesecret(SECRETKEY* key)
{
    // The wipe and unlock must come before the delete, after which the memory may not be touched.
    sodium_memzero(key, sizeof *key);
    sodium_munlock(key, sizeof *key);
    delete key;  // NOLINT(cppcoreguidelines-owning-memory): the key's own deleter
}

SECRETHANDLE newsecret()
{
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): owned by the handle returned
    SECRETHANDLE key(new SECRETKEY, freesecret);
    // Where the system refuses to lock it, the key is still wiped at the end.
    sodium_mlock(key.get(), sizeof *key);
    return key;
}

// Reads at most size bytes of the file at path into text. Returns the
// number read, or -1 with errno set.
ssize_t readsmall(const std::string& path, char* text, size_t size)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    size_t len = 0;
    ssize_t n = 1;
    while (len < size && n != 0) {
        n = read(fd, text + len, size - len);
        // An interrupted read leaves n at -1 but adds nothing to len, so the loop tries again; n
        // is still negative after the loop only for a real error.
        if (n < 0 && errno != EINTR)
            break;
        len += n > 0 ? static_cast<size_t>(n) : 0;
    }
    const int why = errno;
    close(fd);
    errno = why;
    return n < 0 ? -1 : static_cast<ssize_t>(len);
}

std::string failed(const std::string& path, int why) { return messagename(path) + ": " + std::strerror(why); }

// Writes the key as a key file's text to fd and flushes it to disk.
bool writekey(int fd, const unsigned char (&key)[SEAL_KEYBYTES])
{
    char text[KEYFILE_BYTES + 1];
    sodium_mlock(text, sizeof text);
    sodium_bin2hex(text, sizeof text, key, sizeof key);
    // The hex text ends in a NUL; for a 32-byte key that is index 64, where the line feed takes
    // its place.
    text[KEYFILE_BYTES - 1] = '\n';
    int why = 0;
    for (size_t done = 0; done < KEYFILE_BYTES && why == 0;) {
        const ssize_t n = write(fd, text + done, KEYFILE_BYTES - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            why = n == 0 ? EIO : errno;
    }
    sodium_munlock(text, sizeof text);  // wiped as well
    errno = why;
    return why == 0 && fsync(fd) == 0;
}

}  // namespace

SECRETHANDLE loadsecretkey(const std::string& path, std::string& err)
{
    // One byte more than a key file holds, so that a longer file shows by its length instead of
    // being cut to a valid one.
    char text[KEYFILE_BYTES + 1];
    sodium_mlock(text, sizeof text);
    const ssize_t n = readsmall(path, text, sizeof text);
    const int why = errno;
    SECRETHANDLE key = newsecret();
    const bool iskey = n >= 0 && keyfromtext({text, static_cast<size_t>(n)}, key->secret);
    sodium_munlock(text, sizeof text);  // wiped as well
    if (n < 0)
        err = failed(path, why);
    else if (!iskey)
        err = messagename(path) + ": not a key file (64 lowercase hex digits and a line feed)";
    else if (crypto_scalarmult_base(key->pub, key->secret) != 0)
        err = messagename(path) + ": not a usable key";
    else
        return key;
    return {nullptr, freesecret};
}

bool issealed(std::string_view bytes) { return bytes.starts_with(SEAL_MAGIC); }

bool unseal(const SECRETKEY& key, std::string_view sealed, std::vector<char>& text, size_t& len,
            std::string& why)
{
    // Must come before the opening, which is given no output size and writes straight into text.
    if (sealed.size() > SEALED_FILE_MAX) {
        why = "sealed: longer than the longest record sealed (" + std::to_string(SEALED_FILE_MAX) + " bytes)";
        return false;
    }
    if (text.size() < RECORD_FILE_MAX)
        text.resize(RECORD_FILE_MAX);
    const std::string_view box = issealed(sealed) ? sealed.substr(SEAL_MAGIC.size()) : "";
    auto* out = static_cast<unsigned char*>(static_cast<void*>(text.data()));
    if (box.size() < SEAL_BOXBYTES ||
        crypto_box_seal_open(out, bytesof(box), box.size(), key.pub, key.secret) != 0) {
        why = "sealed: does not open with this key (a wrong key, or the file was changed or cut short)";
        return false;
    }
    // The size test above keeps this from wrapping: with 48 bytes of box overhead, a box of 148
    // gives 100. Since text never shrinks, only len tells where the record ends.
    len = box.size() - SEAL_BOXBYTES;
    return true;
}

bool makekeypair(const std::string& prefix, std::string& err)
{
    const SECRETHANDLE key = newsecret();
    if (crypto_box_keypair(key->pub, key->secret) != 0) {
        err = "the key pair could not be made";
        return false;
    }
    const std::string names[2] = {prefix + ".key", prefix + ".pub"};
    const mode_t modes[2] = {0600, 0644};
    // A descriptor other than -1 marks a file this call created. If the .pub file was there
    // already, only the new .key file is removed below.
    int fds[2] = {-1, -1};
    bool ok = true;
    // Both made empty first, so that neither holds a key while the other
    // may still turn out to be there already.
    for (size_t i = 0; i < 2 && ok; ++i) {
        fds[i] = open(names[i].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, modes[i]);
        // The umask can take bits from open's mode, as 077 turns 0644 into 0600; fchmod sets them
        // exactly.
        ok = fds[i] >= 0 && fchmod(fds[i], modes[i]) == 0;
        if (!ok)
            err = errno == EEXIST ? messagename(names[i]) + ": there already; a key file is never replaced"
                                  : failed(names[i], errno);
    }
    for (size_t i = 0; i < 2 && ok; ++i) {
        ok = writekey(fds[i], i == 0 ? key->secret : key->pub);
        if (!ok)
            err = failed(names[i], errno);
    }
    for (size_t i = 0; i < 2; ++i) {
        if (fds[i] < 0)
            continue;
        // An error first seen at close still fails the pair, but does not replace an earlier
        // message.
        if (close(fds[i]) != 0 && ok) {
            ok = false;
            err = failed(names[i], errno);
        }
    }
    for (size_t i = 0; i < 2 && !ok; ++i)
        if (fds[i] >= 0)
            unlink(names[i].c_str());
    return ok;
}
