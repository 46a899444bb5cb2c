// Arbitrary terminal input through the key decoder. The first byte picks the
// settings: bit 0 the UTF-8 encoding, bit 1 a terminal description with key
// strings of its own, the rest where the cycle of idle times starts.

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "platform/keydecode.h"

namespace {

const char* terminal(const char* cap)
{
    const std::string_view name = cap;
    if (name == "kbs")
        return "\x08";
    if (name == "kdch1")
        return "\x7f";
    if (name == "kcbt")
        return "\x1b\t";
    if (name == "kf1")
        return "\x1b[224z";
    if (name == "khome")
        return "\x1b[x";
    if (name == "kend")
        return "\x1b[x1";
    return nullptr;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t settings = data[0];
    const bool utf8 = settings & 1;
    static const std::vector<KEYSTRING> described = terminalkeys(terminal);
    static const std::vector<KEYSTRING> none;
    const std::vector<KEYSTRING>& termkeys = settings & 2 ? described : none;
    constexpr int idles[] = {0, 0, ESC_TIMEOUT_MS - 1, 0, ESC_TIMEOUT_MS, 0, 1000};
    size_t turn = settings >> 2;

    // The fuzzer's bytes are the terminal's bytes.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    while (!in.empty()) {
        int idle = idles[turn++ % std::size(idles)];
        DECODED d = decodekey(in, idle, utf8, termkeys);
        if (d.status == keystatus::more) {
            check(idle < ESC_TIMEOUT_MS && d.used == 0);
            // Nothing more came: the decoder must now decide.
            idle = ESC_TIMEOUT_MS;
            d = decodekey(in, idle, utf8, termkeys);
            check(d.status != keystatus::more);
        }
        check(d.used > 0 && d.used <= in.size());
        // Only the application keypad's SS3 forms type a character.
        const bool keypad = d.used == 3 && in.substr(0, 2) == "\x1bO";
        if (d.status == keystatus::key && in[0] == '\x1b' && !keypad)
            check(d.key.ch < 0x20 || d.key.ch >= 0x7F);
        // The same bytes and time give the same answer.
        const DECODED again = decodekey(in, idle, utf8, termkeys);
        check(again.status == d.status && again.used == d.used && again.key.ch == d.key.ch &&
              again.key.scan == d.key.scan);
        in.remove_prefix(d.used);
    }
    return 0;
}
