// Terminal input through the key loop's decoding and paste handling, with
// pauses between the bytes, on a clock of its own. The first byte picks the
// settings: bit 0 arbitrary bytes (else input made of whole keys and
// sequences, whose keys are known), bit 1 the UTF-8 encoding, bit 2 a
// terminal description with key strings of its own.
//
// Every time: decoding makes progress (when it asks to be asked again, it
// is at a later time), the bytes kept stay bounded, and a long enough wait
// leaves nothing undecoded and no paste under way. Only typed characters
// come out of a paste.
//
// Input of whole keys, where what each gives is known: no byte of an escape
// sequence or of a paste marker comes out as a typed character, whichever
// way its bytes are spaced, less than a second apart (after a first ESC,
// less than its 100 ms, or else less than a second when the next byte
// continues the sequence, which then comes after an Esc key); no key comes
// out of a paste, whatever it holds, and a run of its Tabs and line ends
// between two typed characters comes out as one space; the typed characters
// and the keys come out exactly as typed.
//
// With bit 3 of the first byte the rest is a capability string of a
// terminal description instead, checked as a description's are when the
// console opens (bit 4: with cup's two parameters, else with one); where the
// check accepts it, the terminfo library expands it with so many.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/capcheck.h"
#include "platform/keys/keyinput.h"
#include "platform/terminfo.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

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
    if (name == "kcub1")
        return "\x08";
    if (name == "kcud1")
        return "\n";
    return nullptr;
}

struct BYTES {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
};

constexpr size_t CHUNK_MAX = 64;

// The key loop: asks for keys when bytes come and whenever it was told to
// ask again, as the console does.
struct LOOP {
    KEYINPUT in;
    long now = 100000;
    bool utf8 = true;
    const std::vector<KEYSTRING>* keys = nullptr;
    std::vector<std::string> out;  // "t" and the typed character, or "k" for any other key

    void until(long end)
    {
        for (int turns = 0;; ++turns) {
            check(turns < 100000);
            const NEXTKEY n = inputkey(in, now, utf8, *keys);
            check(in.bytes.size() <= INPUT_MAX + CHUNK_MAX);
            // Nothing has come before its time on this clock.
            if (n.takein)
                continue;
            if (n.have) {
                check(!in.paste || typedchar(n.key));
                out.push_back(typedchar(n.key) ? std::string("t") + static_cast<char>(n.key.ch) : "k");
                continue;
            }
            check(n.wakeat < 0 || n.wakeat > now);
            if (n.wakeat < 0 || n.wakeat > end)
                break;
            now = n.wakeat;
        }
        now = std::max(now, end);
    }
    void add(long gap, std::string_view bytes)
    {
        until(now + gap);
        inputadd(in, bytes, now);
    }
    void drain()
    {
        until(now + 10L * SEQUENCE_WAIT_MS);
        check(in.bytes.empty() && !in.paste);
    }
};

// Input of whole keys, each given with what it is to give.
struct KEYSCRIPT {
    LOOP& loop;
    BYTES& in;
    bool paste = false;       // a paste is under way
    bool pastetyped = false;  // it has typed a character
    bool pastebreak = false;  // a Tab or a line end has come in it since
    long mingap = 0;          // the next byte comes at least this late
    bool afteresc = false;    // the last key was a lone Esc
    std::vector<std::string> expect;

    void setpaste(bool on)
    {
        paste = on;
        pastetyped = false;
        pastebreak = false;
    }
    void typed(char c)
    {
        if (paste && pastebreak)
            expect.emplace_back("t ");
        pastebreak = false;
        pastetyped = paste;
        expect.push_back(std::string("t") + c);
    }
    void key()
    {
        if (!paste)
            expect.emplace_back("k");
    }
    void sequencetyped(char c)
    {
        if (!paste)
            typed(c);
    }
    // The bytes of one key gap ms after the last key (at least a second
    // after a lone Esc when they could continue it), in pieces with pauses
    // of less than a second; after a first ESC less than its wait, unless
    // the next byte continues a sequence: then the ESC is an Esc key first.
    void send(long gap, const std::string& bytes)
    {
        gap = std::max(gap, mingap);
        if (afteresc && escapecontinues(bytes[0]))
            gap = std::max<long>(gap, SEQUENCE_WAIT_MS);
        mingap = 0;
        afteresc = false;
        if (paste && gap >= PASTE_WAIT_MS)
            setpaste(false);
        size_t from = 0;
        for (size_t i = 1; i <= bytes.size(); ++i) {
            if (i < bytes.size()) {
                constexpr long inner[] = {0, 0, 0, 1, 30, 99, 100, 150, 500, 999};
                long g = inner[in.next() % std::size(inner)];
                if (i == 1 && bytes[0] == '\x1b' && g >= ESC_WAIT_MS) {
                    if (escapecontinues(bytes[1]))
                        key();
                    else
                        g = 0;
                }
                if (g == 0)
                    continue;
                loop.add(from == 0 ? gap : 0, bytes.substr(from, i - from));
                from = i;
                loop.until(loop.now + g);
            } else {
                loop.add(from == 0 ? gap : 0, bytes.substr(from));
            }
        }
    }
    std::string pick(std::string_view from, size_t n)
    {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += from[in.next() % from.size()];
        return s;
    }
    std::string csiintro() { return in.next() & 1 ? "\x1b[" : "\xc2\x9b"; }
    void one()
    {
        constexpr long gaps[] = {0, 0, 0, 5, 50, 99, 150, 999, 1000, 1500};
        const long gap = gaps[in.next() % std::size(gaps)];
        const uint8_t kind = in.next();
        const std::string printable = [] {
            std::string s;
            for (char c = 0x20; c < 0x7F; ++c)
                s += c;
            return s;
        }();
        switch (kind % 11) {
        case 0:
        case 1: {
            const char c = printable[in.next() % printable.size()];
            send(gap, std::string(1, c));
            typed(c);
            break;
        }
        case 2: {  // CSI parameters intermediates final
            const std::string params = pick("0123456789;:<=>?", in.next() % 5);
            const std::string inter = pick(" !\"#%&'()*+,-./", in.next() % 3);
            std::string finals;
            for (char c = 0x40; c < 0x7F; ++c) {
                if (c != '[' && !(c == 'M' && params.empty() && inter.empty()))
                    finals += c;
            }
            const char fin = finals[in.next() % finals.size()];
            send(gap, csiintro() + params + inter + fin);
            if (inter.empty() && fin == '~' && (params == "200" || params == "201"))
                setpaste(params == "200");
            else
                key();
            break;
        }
        case 3: {  // SS3 parameters final; the keypad's forms type characters
            const std::string params = pick("0123456789;", in.next() % 3);
            const char fin = static_cast<char>(0x40 + in.next() % 0x3F);
            send(gap, std::string(in.next() & 1 ? "\x1bO" : "\xc2\x8f") + params + fin);
            constexpr std::string_view pad = "pqrstuvwxynlmkjoX";
            constexpr std::string_view padtyped = "0123456789.,-+*/=";
            const size_t at = pad.find(fin);
            if (params.empty() && at != std::string_view::npos)
                sequencetyped(padtyped[at]);
            else
                key();
            break;
        }
        case 4: {  // a control string
            const std::string body = pick(printable, in.next() % 12);
            send(gap,
                 std::string("\x1b") + "]P_^X"[in.next() % 5] + body + (in.next() & 1 ? "\x07" : "\x1b\\"));
            break;
        }
        case 5: {  // Alt and a printable key
            std::string plain;
            for (char c : printable) {
                if (std::string_view("[O]P_^X").find(c) == std::string_view::npos)
                    plain += c;
            }
            send(gap, std::string("\x1b") + plain[in.next() % plain.size()]);
            key();
            break;
        }
        case 6:  // the Esc key
            send(gap, "\x1b");
            mingap = ESC_WAIT_MS;
            afteresc = true;
            key();
            break;
        case 7: {  // a control key; in a paste Tab, CR and LF part words
            constexpr std::string_view controls("\t\r\n\x7f\b\x01\x03\x1a\x1c\x00", 10);
            const char c = controls[in.next() % controls.size()];
            send(gap, std::string(1, c));
            if (paste && pastetyped && (c == '\t' || c == '\r' || c == '\n'))
                pastebreak = true;
            key();
            break;
        }
        case 8: {  // a character above ASCII
            const uint8_t which = in.next() % 6;
            const char* bytes[] = {"\xc3\xa9",     "\xc3\xa3",     "\xc5\x82",
                                   "\xe2\x82\xac", "\xe2\x88\x9f", "e\xcc\x81"};
            // The combining mark must come with its letter.
            if (which == 5) {
                loop.add(std::max(gap, mingap), bytes[which]);
                mingap = 0;
                afteresc = false;
                if (paste && gap >= PASTE_WAIT_MS)
                    setpaste(false);
            } else {
                send(gap, bytes[which]);
            }
            switch (which) {
            case 0:
            case 5:
                typed('\x82');
                break;
            case 1:
                typed('a');
                break;
            case 2:
                typed('l');
                break;
            case 4:
                key();  // U+221F is 28, a control character: a key, which the editor ignores
                break;
            default:
                break;
            }
            break;
        }
        case 9:
            send(gap, csiintro() + "200~");
            setpaste(true);
            break;
        default:
            send(gap, csiintro() + "201~");
            setpaste(false);
            break;
        }
    }
};

// The capability the console would take from a description, expanded as
// the screen writer expands it: a row and a column, or a count or a colour.
void capability(std::string_view cap, int params)
{
    if (!expandable(cap, params))
        return;
    if (params == 2)
        (void)tiexpand(std::string(cap), 24, 79);
    else
        (void)tiexpand(std::string(cap), 15);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t settings = data[0];
    if (settings & 8) {
        // The fuzzer's bytes are the description's.
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
        capability(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1),
                   settings & 16 ? 2 : 1);
        return 0;
    }
    static const std::vector<KEYSTRING> described = terminalkeys(terminal);
    static const std::vector<KEYSTRING> none;
    LOOP loop;
    BYTES in{.data = data + 1, .size = size - 1};

    if (settings & 1) {
        loop.utf8 = (settings & 2) != 0;
        loop.keys = settings & 4 ? &described : &none;
        constexpr long gaps[] = {0, 0, 1, 50, 99, 100, 999, 1500};
        while (!in.done()) {
            const uint8_t h = in.next();
            const size_t n = std::min<size_t>((h >> 3) + 1, in.size - in.at);
            // The fuzzer's bytes are the terminal's bytes.
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
            loop.add(gaps[h & 7], std::string_view(reinterpret_cast<const char*>(in.data + in.at), n));
            in.at += n;
        }
        loop.drain();
        return 0;
    }

    loop.keys = &none;
    KEYSCRIPT script{.loop = loop, .in = in};
    while (!in.done())
        script.one();
    loop.drain();
    check(loop.out == script.expect);
    return 0;
}
