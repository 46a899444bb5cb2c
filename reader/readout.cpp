#include "reader/readout.h"

#include <array>
#include <cstdint>

#include "platform/cp437.h"

namespace {

constexpr size_t CARD_COLUMN = columnof(SLOT_CARD);
constexpr size_t CARD_SHOWN = 4;

// A code-page byte as UTF-8. Bytes 0 to 31 and 127 are the control
// characters they are in the file, not the symbols the screen shows for them.
void pututf8(std::string& out, char c)
{
    const auto b = static_cast<uint8_t>(c);
    if (cp437_control(b))
        out += c;
    else
        out.append(cp437_utf8(b));
}

// A CSV field by RFC 4180: quoted, with its quotes doubled, when it holds a
// comma, a quote or a line end. With cp437 set the bytes are decoded from the
// code page; otherwise (a file name) they are copied as they are.
void csvfield(std::string& out, std::string_view v, bool cp437)
{
    const bool quote = v.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quote)
        out += '"';
    for (char c : v) {
        if (c == '"')
            out += '"';
        if (cp437)
            pututf8(out, c);
        else
            out += c;
    }
    if (quote)
        out += '"';
}

// A JSON string: quote, backslash and the control characters escaped.
void jsonstring(std::string& out, std::string_view v, bool cp437)
{
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    for (char c : v) {
        const auto b = static_cast<uint8_t>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\b':
            out += "\\b";
            continue;
        case '\f':
            out += "\\f";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (cp437_control(b)) {
            out += "\\u00";
            out += HEX[b >> 4];
            out += HEX[b & 0xF];
        } else if (cp437) {
            pututf8(out, c);
        } else {
            out += c;
        }
    }
    out += '"';
}

constexpr bool named(const COLUMN& c) { return c.name != nullptr; }

constexpr size_t namedcolumns()
{
    size_t n = 0;
    for (const COLUMN& c : RECORD_COLUMNS)
        n += named(c) ? 1 : 0;
    return n;
}

// One answer as the output shows it, by the name of its column.
struct SHOWN {
    const char* name = nullptr;
    std::string_view value;  // in code page 437
    bool mask = false;       // a mask's decimal number, checked to be in range
};

// The answers a row shows, in column order: each as it is stored, the card
// number as asked.
using SHOWNROW = std::array<SHOWN, namedcolumns()>;

// The row of a record; the card number shown is kept in card, which the row
// points into.
SHOWNROW shownrow(const SUBRECORD& rec, CARDSHOW show, std::string& card)
{
    SHOWNROW row;
    size_t n = 0;
    for (size_t i = 0; i < RECORD_NCOLUMNS; ++i) {
        const COLUMN& c = RECORD_COLUMNS[i];
        if (!named(c))
            continue;
        std::string_view value = rec.columns[i];
        if (i == CARD_COLUMN) {
            card = showncard(value, show);
            value = card;
        }
        row[n++] = {c.name, value, c.kind == COLKIND::MASK};
    }
    return row;
}

}  // namespace

std::string showncard(std::string_view card, CARDSHOW show)
{
    if (show == CARDSHOW::FULL || card.size() <= CARD_SHOWN)
        return std::string(card);
    std::string s(card.size() - CARD_SHOWN, '*');
    s.append(card.substr(card.size() - CARD_SHOWN));
    return s;
}

void csvheader(std::string& out)
{
    out += "file";
    for (const COLUMN& c : RECORD_COLUMNS) {
        if (named(c)) {
            out += ',';
            out += c.name;
        }
    }
    out += "\r\n";
}

void csvrow(std::string& out, std::string_view file, const SUBRECORD& rec, CARDSHOW card)
{
    std::string cardshown;
    csvfield(out, file, false);
    for (const SHOWN& a : shownrow(rec, card, cardshown)) {
        out += ',';
        csvfield(out, a.value, true);
    }
    out += "\r\n";
}

void jsonline(std::string& out, std::string_view file, const SUBRECORD& rec, CARDSHOW card)
{
    out += "{\"file\":";
    jsonstring(out, file, false);
    std::string cardshown;
    for (const SHOWN& a : shownrow(rec, card, cardshown)) {
        out += ",\"";
        out += a.name;
        out += "\":";
        if (a.mask)
            out += a.value;
        else
            jsonstring(out, a.value, true);
    }
    for (size_t i = 0; i < RECORD_NCOLUMNS; ++i) {
        const COLUMN& c = RECORD_COLUMNS[i];
        if (c.kind != COLKIND::MASK)
            continue;
        out += ",\"";
        out += c.boxes;
        out += "\":[";
        bool first = true;
        for (int b = 0; b < c.count; ++b) {
            if ((rec.masks[i] >> b & 1) == 0)
                continue;
            if (!first)
                out += ',';
            first = false;
            jsonstring(out, c.labels[b], false);
        }
        out += ']';
    }
    out += "}\n";
}
