#include "reader/readout.h"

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

bool named(const COLUMN& c) { return c.name != nullptr; }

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
    csvfield(out, file, false);
    for (size_t i = 0; i < RECORD_NCOLUMNS; ++i) {
        if (!named(RECORD_COLUMNS[i]))
            continue;
        out += ',';
        if (i == CARD_COLUMN)
            csvfield(out, showncard(rec.columns[i], card), true);
        else
            csvfield(out, rec.columns[i], true);
    }
    out += "\r\n";
}

void jsonline(std::string& out, std::string_view file, const SUBRECORD& rec, CARDSHOW card)
{
    out += "{\"file\":";
    jsonstring(out, file, false);
    for (size_t i = 0; i < RECORD_NCOLUMNS; ++i) {
        const COLUMN& c = RECORD_COLUMNS[i];
        if (!named(c))
            continue;
        out += ",\"";
        out += c.name;
        out += "\":";
        if (c.kind == COLKIND::MASK)
            out += rec.columns[i];  // checked to be a decimal number in range
        else if (i == CARD_COLUMN)
            jsonstring(out, showncard(rec.columns[i], card), true);
        else
            jsonstring(out, rec.columns[i], true);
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
