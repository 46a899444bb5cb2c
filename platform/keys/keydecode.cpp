#include "platform/keys/keydecode.h"

#include "platform/cp437.h"

namespace {

constexpr KEYINFO typedkey(char c) { return {.ch = static_cast<uint8_t>(c), .scan = 0}; }

struct KEYFORM {
    std::string_view bytes;
    KEYINFO key;
};

// What xterm, tmux and screen, rxvt, the Linux console and vt220 send for the
// keys the program knows, whatever the terminal's description says: the
// cursor keys in normal and application mode, the vt220 editing keys (rxvt's
// Home and End are 7~ and 8~), F1 to F4 in the SS3, vt220 and Linux console
// forms, and Ctrl-Enter as terminals send it once modifyOtherKeys is on.
constexpr KEYFORM commonforms[] = {
    {.bytes = "\x1b[A", .key = K_UP},
    {.bytes = "\x1b[B", .key = K_DOWN},
    {.bytes = "\x1b[C", .key = K_RIGHT},
    {.bytes = "\x1b[D", .key = K_LEFT},
    {.bytes = "\x1b[H", .key = K_HOME},
    {.bytes = "\x1b[F", .key = K_END},
    {.bytes = "\x1bOA", .key = K_UP},
    {.bytes = "\x1bOB", .key = K_DOWN},
    {.bytes = "\x1bOC", .key = K_RIGHT},
    {.bytes = "\x1bOD", .key = K_LEFT},
    {.bytes = "\x1bOH", .key = K_HOME},
    {.bytes = "\x1bOF", .key = K_END},
    {.bytes = "\x1b[1~", .key = K_HOME},
    {.bytes = "\x1b[2~", .key = K_INS},
    {.bytes = "\x1b[3~", .key = K_DEL},
    {.bytes = "\x1b[4~", .key = K_END},
    {.bytes = "\x1b[5~", .key = K_PGUP},
    {.bytes = "\x1b[6~", .key = K_PGDN},
    {.bytes = "\x1b[7~", .key = K_HOME},
    {.bytes = "\x1b[8~", .key = K_END},
    {.bytes = "\x1bOP", .key = K_F1},
    {.bytes = "\x1bOQ", .key = K_F2},
    {.bytes = "\x1bOR", .key = K_F3},
    {.bytes = "\x1bOS", .key = K_F4},
    {.bytes = "\x1b[11~", .key = K_F1},
    {.bytes = "\x1b[12~", .key = K_F2},
    {.bytes = "\x1b[13~", .key = K_F3},
    {.bytes = "\x1b[14~", .key = K_F4},
    {.bytes = "\x1b[[A", .key = K_F1},
    {.bytes = "\x1b[[B", .key = K_F2},
    {.bytes = "\x1b[[C", .key = K_F3},
    {.bytes = "\x1b[[D", .key = K_F4},
    {.bytes = "\x1b[[E", .key = K_F5},
    {.bytes = "\x1b[15~", .key = K_F5},
    {.bytes = "\x1b[17~", .key = K_F6},
    {.bytes = "\x1b[18~", .key = K_F7},
    {.bytes = "\x1b[19~", .key = K_F8},
    {.bytes = "\x1b[20~", .key = K_F9},
    {.bytes = "\x1b[21~", .key = K_F10},
    {.bytes = "\x1b[23~", .key = K_F11},
    {.bytes = "\x1b[24~", .key = K_F12},
    {.bytes = "\x1b[Z", .key = K_SHIFT_TAB},
    {.bytes = "\x1bOM", .key = K_ENTER},
    // The numeric keypad in application mode (which the terminal's keypad
    // mode string may switch on): its digits and signs stay typed characters.
    {.bytes = "\x1bOp", .key = typedkey('0')},
    {.bytes = "\x1bOq", .key = typedkey('1')},
    {.bytes = "\x1bOr", .key = typedkey('2')},
    {.bytes = "\x1bOs", .key = typedkey('3')},
    {.bytes = "\x1bOt", .key = typedkey('4')},
    {.bytes = "\x1bOu", .key = typedkey('5')},
    {.bytes = "\x1bOv", .key = typedkey('6')},
    {.bytes = "\x1bOw", .key = typedkey('7')},
    {.bytes = "\x1bOx", .key = typedkey('8')},
    {.bytes = "\x1bOy", .key = typedkey('9')},
    {.bytes = "\x1bOn", .key = typedkey('.')},
    {.bytes = "\x1bOl", .key = typedkey(',')},
    {.bytes = "\x1bOm", .key = typedkey('-')},
    {.bytes = "\x1bOk", .key = typedkey('+')},
    {.bytes = "\x1bOj", .key = typedkey('*')},
    {.bytes = "\x1bOo", .key = typedkey('/')},
    {.bytes = "\x1bOX", .key = typedkey('=')},
    {.bytes = "\x1b[13;5u", .key = K_CTRL_ENTER},
    {.bytes = "\x1b[27;5;13~", .key = K_CTRL_ENTER},
    {.bytes = "\x1b[200~", .key = K_PASTESTART},
    {.bytes = "\x1b[201~", .key = K_PASTEEND},
};

// The key capabilities of a terminal description and the keys they stand for.
struct KEYCAP {
    const char* name = nullptr;
    KEYINFO key;
};
constexpr KEYCAP keycaps[] = {
    {.name = "kcuu1", .key = K_UP},       {.name = "kcud1", .key = K_DOWN},
    {.name = "kcub1", .key = K_LEFT},     {.name = "kcuf1", .key = K_RIGHT},
    {.name = "khome", .key = K_HOME},     {.name = "kend", .key = K_END},
    {.name = "kpp", .key = K_PGUP},       {.name = "knp", .key = K_PGDN},
    {.name = "kich1", .key = K_INS},      {.name = "kdch1", .key = K_DEL},
    {.name = "kf1", .key = K_F1},         {.name = "kf2", .key = K_F2},
    {.name = "kf3", .key = K_F3},         {.name = "kf4", .key = K_F4},
    {.name = "kf5", .key = K_F5},         {.name = "kf6", .key = K_F6},
    {.name = "kf7", .key = K_F7},         {.name = "kf8", .key = K_F8},
    {.name = "kf9", .key = K_F9},         {.name = "kf10", .key = K_F10},
    {.name = "kf11", .key = K_F11},       {.name = "kf12", .key = K_F12},
    {.name = "kcbt", .key = K_SHIFT_TAB}, {.name = "kbs", .key = K_BACKSPACE},
    {.name = "kent", .key = K_ENTER},
};

constexpr DECODED MORE{.status = keystatus::more, .used = 0, .key = {}};
constexpr DECODED key(size_t used, KEYINFO k) { return {.status = keystatus::key, .used = used, .key = k}; }
constexpr DECODED dropped(size_t used) { return {.status = keystatus::dropped, .used = used, .key = {}}; }

constexpr bool within(char c, int lo, int hi)
{
    const auto b = static_cast<uint8_t>(c);
    return b >= lo && b <= hi;
}
constexpr bool parameter(char c) { return within(c, 0x30, 0x3F); }
constexpr bool intermediate(char c) { return within(c, 0x20, 0x2F); }
constexpr bool finalbyte(char c) { return within(c, 0x40, 0x7E); }

// How long the key at the front of the input may still wait for more bytes.
struct WAIT {
    bool esc;       // a lone ESC may still become a sequence
    bool sequence;  // a begun sequence may still get its end
};

// How far an escape sequence at the front of the input reaches. A complete
// one is the first len bytes. An unfinished one is not: its bytes so far are
// the first len, and either the input ends there (more may come) or the byte
// at len cannot belong to it.
struct SPAN {
    size_t len;
    bool complete;
};

// The introducer at the front of the input: ESC [ or ESC O, or CSI or SS3 as
// one character (U+009B, U+008F; two bytes in UTF-8, one in an 8-bit
// encoding). kind is '[' or 'O', len the introducer's bytes; kind 0: none.
struct INTRO {
    char kind;
    size_t len;
};

// The bytes that open a control string after ESC: OSC, DCS, APC, PM, SOS.
constexpr bool controlopener(char c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }

INTRO introducer(std::string_view in, bool utf8)
{
    if (in.size() >= 2 && in[0] == '\x1b' && (in[1] == '[' || in[1] == 'O'))
        return {in[1], 2};
    if (utf8 && in.size() >= 2 && in[0] == '\xc2' && (in[1] == '\x9b' || in[1] == '\x8f'))
        return {in[1] == '\x9b' ? '[' : 'O', 2};
    if (!utf8 && (in[0] == '\x9b' || in[0] == '\x8f'))
        return {in[0] == '\x9b' ? '[' : 'O', 1};
    return {0, 0};
}

// CSI parameters intermediates final, as ECMA-48 has it, with three
// specials: the Linux console's F1 to F5 (CSI [ A to CSI [ E), rxvt's
// modified keys ending in "$" (Shift-Ins is CSI 2$), and the old mouse
// report, CSI M and three bytes of button and position.
SPAN csi(std::string_view in, size_t start)
{
    const size_t mouse = start + 4;
    if (start < in.size() && in[start] == 'M')
        return in.size() >= mouse ? SPAN{mouse, true} : SPAN{in.size(), false};
    size_t i = start;
    if (i < in.size() && in[i] == '[') {
        ++i;
    } else {
        while (i < in.size() && parameter(in[i]))
            ++i;
        if (i < in.size() && in[i] == '$')
            return {i + 1, true};
        while (i < in.size() && intermediate(in[i]))
            ++i;
    }
    if (i < in.size() && finalbyte(in[i]))
        return {i + 1, true};
    return {i, false};
}

// SS3 and one more byte; parameters before it are taken too, as older
// terminals send modified function keys as SS3 2 P.
SPAN ss3(std::string_view in, size_t start)
{
    size_t i = start;
    while (i < in.size() && parameter(in[i]))
        ++i;
    if (i < in.size() && finalbyte(in[i]))
        return {i + 1, true};
    return {i, false};
}

// A control string (OSC, DCS, APC, PM, SOS), up to BEL or ESC \. Any other
// control byte, an ESC that starts something else included, cuts it short.
SPAN controlstring(std::string_view in)
{
    for (size_t i = 2; i < in.size(); ++i) {
        if (in[i] == '\x07')
            return {i + 1, true};
        if (in[i] == '\x1b') {
            if (i + 1 == in.size())
                return {i + 1, false};
            if (in[i + 1] == '\\')
                return {i + 2, true};
            return {i, false};
        }
        if (within(in[i], 0x00, 0x1F))
            return {i, false};
    }
    return {in.size(), false};
}

DECODED unfinished(std::string_view in, SPAN s, WAIT wait)
{
    if (wait.sequence && s.len == in.size())
        return MORE;
    return dropped(s.len);
}

// A complete sequence is the key of its common form, whichever introducer
// it came with, or a key the program does not know.
DECODED sequence(std::string_view in, INTRO intro, SPAN s, WAIT wait)
{
    if (!s.complete)
        return unfinished(in, s, wait);
    const std::string_view body = in.substr(intro.len, s.len - intro.len);
    for (const KEYFORM& f : commonforms) {
        if (f.bytes[1] == intro.kind && f.bytes.substr(2) == body)
            return key(s.len, f.key);
    }
    return key(s.len, K_UNKNOWN);
}

// Code-page symbols that share their code with a key the editor acts on
// (◘ is 8, Backspace; ◙ is 10, Ctrl-Enter; ♪ is 13, Enter). Typed as
// characters they would act as that key, so they are dropped instead.
constexpr bool keycode(int code)
{
    return code == CHAR_CTRL_C || code == CHAR_BACKSPACE || code == CHAR_TAB || code == CHAR_CTRL_ENTER ||
           code == CHAR_ENTER || code == CHAR_ESC;
}

enum class U8 : uint8_t { ok, partial, invalid };

struct UCHAR {
    U8 status;
    char32_t cp;
    size_t len;  // ok: the character's bytes; partial: all of the input; invalid: the bytes to drop
};

// The UTF-8 character at the front of the input (which must not be empty).
UCHAR utf8char(std::string_view in)
{
    const auto lead = static_cast<uint8_t>(in[0]);
    if (lead < 0x80)
        return {U8::ok, lead, 1};
    size_t need = 0;
    char32_t cp = 0;
    int lo = 0x80;
    int hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        cp = lead & 0x0Fu;
        lo = lead == 0xE0 ? 0xA0 : lo;  // overlong
        hi = lead == 0xED ? 0x9F : hi;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        cp = lead & 0x07u;
        lo = lead == 0xF0 ? 0x90 : lo;  // overlong
        hi = lead == 0xF4 ? 0x8F : hi;  // beyond U+10FFFF
    } else {
        return {U8::invalid, 0, 1};
    }
    for (size_t len = 1; len < need; ++len) {
        if (len == in.size())
            return {U8::partial, 0, len};
        if (!within(in[len], lo, hi))
            return {U8::invalid, 0, len};
        cp = cp << 6 | (static_cast<uint8_t>(in[len]) & 0x3Fu);
        lo = 0x80;
        hi = 0xBF;
    }
    return {U8::ok, cp, need};
}

// A typed character, in UTF-8 or Latin-1, mapped to the code page. In UTF-8
// the combining marks that follow it in the input are composed with it (a
// mark that composes with nothing is dropped); a letter the code page lacks
// is typed as its base letter.
DECODED character(std::string_view in, WAIT wait, bool utf8)
{
    char32_t cp = static_cast<uint8_t>(in[0]);
    size_t used = 1;
    if (utf8) {
        const UCHAR u = utf8char(in);
        if (u.status == U8::partial)
            return wait.sequence ? MORE : dropped(u.len);
        if (u.status == U8::invalid)
            return dropped(u.len);
        cp = u.cp;
        used = u.len;
        while (used < in.size()) {
            const UCHAR m = utf8char(in.substr(used));
            if (m.status != U8::ok || !unicode_combining(m.cp))
                break;
            if (const char32_t c = unicode_compose(cp, m.cp))
                cp = c;
            used += m.len;
        }
    }
    const int code = cp437_typed(cp);
    if (code < 0 || keycode(code))
        return dropped(used);
    return key(used, {.ch = static_cast<uint8_t>(code), .scan = 0});
}

bool marker(const DECODED& d)
{
    return d.status == keystatus::key && (d.key == K_PASTESTART || d.key == K_PASTEEND);
}

// The terminal's own key strings first, the longest that matches; while
// the input may still grow into a longer one, wait: briefly when a shorter
// one is complete, as for a lone ESC, else as for a sequence. Not found:
// nothing used.
DECODED termkey(std::string_view in, WAIT wait, const std::vector<KEYSTRING>& termkeys)
{
    const KEYSTRING* match = nullptr;
    bool longer = false;
    for (const KEYSTRING& ks : termkeys) {
        // A key string whose first byte differs can neither match the input
        // nor grow into it; as every key string begins with a control byte,
        // this one comparison passes over them all for typed text.
        if (ks.bytes.empty() || ks.bytes[0] != in[0])
            continue;
        if (in.starts_with(ks.bytes)) {
            if (!match || ks.bytes.size() > match->bytes.size())
                match = &ks;
        } else if (std::string_view(ks.bytes).starts_with(in)) {
            longer = true;
        }
    }
    if (longer && (match ? wait.esc : in.size() == 1 ? wait.esc : wait.sequence))
        return MORE;
    if (match)
        return key(match->bytes.size(), match->key);
    return {};
}

DECODED decode(std::string_view in, WAIT wait, bool utf8, const std::vector<KEYSTRING>& termkeys,
               bool altprefix);

// What ESC begins that is not an escape sequence: a lone ESC, a control
// string, or Alt with a key.
DECODED escaped(std::string_view in, WAIT wait, bool utf8, const std::vector<KEYSTRING>& termkeys,
                bool altprefix)
{
    if (in.size() == 1)
        return wait.esc ? MORE : key(1, K_ESC);
    if (controlopener(in[1])) {
        const SPAN s = controlstring(in);
        return s.complete ? dropped(s.len) : unfinished(in, s, wait);
    }
    // Alt with a key: ESC and the key that follows, one key the program does
    // not know. There is one Alt level only: ESC ESC is Alt-Esc, and a third
    // ESC starts anew. A paste marker is never part of one.
    if (!altprefix)
        return key(1, K_ESC);
    const DECODED rest = decode(in.substr(1), wait, utf8, termkeys, false);
    if (rest.status == keystatus::more)
        return MORE;
    if (marker(rest))
        return key(1, K_ESC);
    return key(1 + rest.used, K_UNKNOWN);
}

DECODED decode(std::string_view in, WAIT wait, bool utf8, const std::vector<KEYSTRING>& termkeys,
               bool altprefix)
{
    if (const DECODED k = termkey(in, wait, termkeys); k.status == keystatus::more || k.used != 0)
        return k;

    const INTRO intro = introducer(in, utf8);
    if (intro.kind == '[')
        return sequence(in, intro, csi(in, intro.len), wait);
    if (intro.kind == 'O')
        return sequence(in, intro, ss3(in, intro.len), wait);

    switch (in[0]) {
    case '\x1b':
        break;
    case '\b':
    case '\x7f':
        return key(1, K_BACKSPACE);
    case '\t':
        return key(1, K_TAB);
    case '\r':
        return key(1, K_ENTER);
    case '\n':
        return key(1, K_CTRL_ENTER);
    default:
        if (within(in[0], 0x80, 0xFF) || (utf8 && within(in[0], 0x20, 0x7E)))
            return character(in, wait, utf8);
        return key(1, {.ch = static_cast<uint8_t>(in[0]), .scan = 0});
    }

    return escaped(in, wait, utf8, termkeys, altprefix);
}

}  // namespace

bool escapestart(std::string_view input, bool utf8)
{
    return !input.empty() && (input[0] == '\x1b' || introducer(input, utf8).len != 0);
}

bool escapecontinues(char c) { return c == '[' || c == 'O' || controlopener(c); }

DECODED decodekey(std::string_view input, int idle_ms, bool utf8, const std::vector<KEYSTRING>& termkeys)
{
    const WAIT wait{.esc = idle_ms < ESC_WAIT_MS, .sequence = idle_ms < SEQUENCE_WAIT_MS};
    return decode(input, wait, utf8, termkeys, true);
}

namespace {

// Whether a key string leaves the editor's keys and typing alone. It must
// start with a control byte: one that starts with a printable character
// would keep that character from being typed. It must not start with the
// byte of Tab, Enter, Ctrl-J or Backspace as ^H, which keep their meaning
// whatever the description says (some old descriptions give ^H for Left and
// ^J for Down), nor be a lone ESC, the Esc key.
bool takesnothing(std::string_view s)
{
    if (s.empty() || s == "\x1b")
        return false;
    if (s[0] == '\b' || s[0] == '\t' || s[0] == '\n' || s[0] == '\r')
        return false;
    return within(s[0], 0x01, 0x1F) || s[0] == '\x7f';
}

}  // namespace

std::vector<KEYSTRING> terminalkeys(const char* (*lookup)(const char* capname))
{
    std::vector<KEYSTRING> keys;
    keys.reserve(std::size(keycaps));
    for (const KEYCAP& cap : keycaps) {
        const char* s = lookup(cap.name);
        if (s && takesnothing(s))
            keys.push_back({.bytes = s, .key = cap.key});
    }
    return keys;
}
