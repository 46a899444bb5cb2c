#include "reader/readfile.h"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::string_view MARKER{RECORD_MARKER};

// Whether what has been read so far already tells the file damaged: a byte
// of the opening marker that differs, or a NUL byte. Only the new bytes,
// from at, need a look.
bool settled(const char* data, size_t at, size_t len)
{
    for (size_t i = at; i < std::min(len, MARKER.size()); ++i)
        if (data[i] != MARKER[i])
            return true;
    return std::memchr(data + at, '\0', len - at) != nullptr;
}

}  // namespace

ssize_t readbounded(int fd, std::vector<char>& buf)
{
    if (buf.size() < READ_MAX)
        buf.resize(READ_MAX);
    size_t len = 0;
    while (len < READ_MAX) {
        const ssize_t n = read(fd, buf.data() + len, READ_MAX - len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        const size_t at = len;
        len += static_cast<size_t>(n);
        if (settled(buf.data(), at, len))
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
