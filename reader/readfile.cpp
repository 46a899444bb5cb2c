#include "reader/readfile.h"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::string_view MARKER{RECORD_MARKER};

// Whether the bytes read so far begin the opening, as far as either goes.
bool begins(std::string_view read, std::string_view opening)
{
    const size_t n = std::min(read.size(), opening.size());
    return read.substr(0, n) == opening.substr(0, n);
}

}  // namespace

ssize_t readbounded(int fd, std::vector<char>& buf)
{
    if (buf.size() < SEALED_READ_MAX)
        buf.resize(SEALED_READ_MAX);
    size_t len = 0;
    size_t bound = READ_MAX;
    while (len < bound) {
        const ssize_t n = read(fd, buf.data() + len, bound - len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        const size_t at = len;
        len += static_cast<size_t>(n);
        // What has been read already tells the file damaged when it fits
        // neither opening, or, in a record that is not sealed, holds a NUL
        // byte (only the new bytes need a look).
        const std::string_view got(buf.data(), len);
        if (begins(got, SEAL_MAGIC))
            bound = SEALED_READ_MAX;
        else if (!begins(got, MARKER) || std::memchr(buf.data() + at, '\0', len - at) != nullptr)
            break;
    }
    return static_cast<ssize_t>(len);
}

void recordid(std::string_view bytes, std::string& hex)
{
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, static_cast<const unsigned char*>(static_cast<const void*>(bytes.data())),
                       bytes.size());
    hex.resize(2 * sizeof hash + 1);
    sodium_bin2hex(hex.data(), hex.size(), hash, sizeof hash);
    hex.pop_back();
}
