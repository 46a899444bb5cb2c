// Arbitrary bytes as a record file for talvex-read, and as the name it was
// found under: the first byte is the name's length, the name follows, then
// the file. Whatever they hold, the file is read or refused, and what the
// reader writes of it, as CSV, as JSON or in a message, is UTF-8 without a
// control character (but the line ends of its own).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reader/names.h"
#include "reader/readout.h"
#include "reader/readrecord.h"

namespace {

bool clean(std::string_view s, std::string_view lineend)
{
    if (s.ends_with(lineend))
        s.remove_suffix(lineend.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<uint8_t>(s[i]);
        if (b < 32 || b == 127)
            return false;
        if (b == 0xC2 && i + 1 < s.size() && static_cast<uint8_t>(s[i + 1]) <= 0x9F)
            return false;  // C1
    }
    return true;
}

bool utf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<uint8_t>(s[i]);
        const size_t n = b < 0x80                ? 1
                         : b >= 0xC2 && b < 0xE0 ? 2
                         : b >= 0xE0 && b < 0xF0 ? 3
                         : b >= 0xF0 && b < 0xF5 ? 4
                                                 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80)
                return false;
        const auto c = static_cast<uint8_t>(s[i + 1 < s.size() ? i + 1 : i]);
        if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c >= 0xA0) || (b == 0xF0 && c < 0x90) ||
            (b == 0xF4 && c >= 0x90))
            return false;  // overlong, surrogate, past U+10FFFF
        i += n;
    }
    return true;
}

void require(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t namelen = data[0] < size - 1 ? data[0] : size - 1;
    const auto* bytes = static_cast<const char*>(static_cast<const void*>(data));
    const std::string_view name(bytes + 1, namelen);
    const std::string_view text(bytes + 1 + namelen, size - 1 - namelen);

    const std::string shown = messagename(name);
    require(clean(shown, "") && utf8(shown));

    static SUBRECORD rec;
    READERROR err;
    if (!readrecord(text, rec, err)) {
        require(clean(err.what, "") && utf8(err.what));
        return 0;
    }
    static OUTROW row;
    outrowof(rec, std::string(64, '0'), name, CARDSHOW::LAST4, row);
    for (const FORMULAS f : {FORMULAS::GUARD, FORMULAS::KEEP}) {
        std::string csv;
        csvrow(csv, row, f);
        require(clean(csv, "\r\n") && utf8(csv));
    }
    std::string json;
    jsonline(json, row);
    require(clean(json, "\n") && utf8(json));
    return 0;
}
