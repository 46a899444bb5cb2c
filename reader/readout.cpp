#include "reader/readout.h"

#include <charconv>
#include <cstdint>

#include "platform/cp437.h"
#include "reader/names.h"
#include "reader/valuecheck.h"

namespace {

constexpr size_t CARD_COLUMN = columnof(SLOT_CARD);
constexpr size_t CARD_SHOWN = 4;
constexpr char LABEL_SEP = ';';
constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD

constexpr uint8_t byteof(char c) { return static_cast<uint8_t>(c); }

// The labels are joined by LABEL_SEP and split again for JSON, so none may
// hold it.
constexpr bool labelsplain()
{
    for (const COLUMN& c : RECORD_COLUMNS)
        for (int b = 0; b < c.count; ++b)
            if (std::string_view(c.labels[b]).find(LABEL_SEP) != std::string_view::npos)
                return false;
    return true;
}
static_assert(labelsplain());

// An answer in UTF-8. Bytes 0 to 31 and 127 are the control characters they
// are in the file, not the symbols the screen shows for them.
void appendcp437(std::string& out, std::string_view v)
{
    for (const char c : v) {
        if (cp437_control(byteof(c)))
            out += c;
        else
            out.append(cp437_utf8(byteof(c)));
    }
}

void appendlabels(std::string& out, const COLUMN& c, unsigned long mask)
{
    bool first = true;
    for (int b = 0; b < c.count; ++b) {
        if ((mask >> b & 1) == 0)
            continue;
        if (!first)
            out += LABEL_SEP;
        first = false;
        out += c.labels[b];
    }
}

void appendnumber(std::string& out, unsigned long n)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, r.ptr);
}

// Whether the UTF-8 text has a C1 control character (C2 80 to C2 9F) at at.
bool c1at(std::string_view v, size_t at)
{
    return byteof(v[at]) == 0xC2 && at + 1 < v.size() && byteof(v[at + 1]) >= 0x80 &&
           byteof(v[at + 1]) <= 0x9F;
}

// Whether a spreadsheet would take a CSV value for a formula (or for the
// start of one) and so it is guarded. The id and a plain number are not.
bool guarded(const OUTCOLUMN& c, std::string_view v, FORMULAS formulas)
{
    if (formulas == FORMULAS::KEEP || c.kind == OUTKIND::ID || v.empty())
        return false;
    if (c.kind == OUTKIND::AMOUNT && plaindecimal(v))
        return false;
    return std::string_view("=+-@\t\r").find(v[0]) != std::string_view::npos;
}

// A control character's picture (U+2400 to U+241F, U+2421 for DEL), in UTF-8.
void appendpicture(std::string& out, uint8_t b)
{
    out += '\xE2';
    out += '\x90';
    out += static_cast<char>(b == 127 ? 0xA1 : 0x80 + b);
}

// A CSV value by RFC 4180, quoted (its quotes doubled) when it holds a comma
// or a quote; the control characters as their pictures, so that no line end
// falls inside a row.
void csvvalue(std::string& out, std::string_view v, bool guard)
{
    const bool quote = v.find_first_of(",\"") != std::string_view::npos;
    if (quote)
        out += '"';
    if (guard)
        out += '\'';
    for (size_t i = 0; i < v.size(); ++i) {
        const uint8_t b = byteof(v[i]);
        const bool c1 = c1at(v, i);
        i += c1 ? 1 : 0;
        if (b == '"')
            out += "\"\"";
        else if (cp437_control(b))
            appendpicture(out, b);
        else if (c1)
            out += REPLACEMENT;
        else
            out += v[i];
    }
    if (quote)
        out += '"';
}

// A JSON string: quote and backslash escaped, every control character (C1
// too) as \u00XX; nothing else.
void jsonstring(std::string& out, std::string_view v)
{
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < v.size(); ++i) {
        uint8_t b = byteof(v[i]);
        const bool c1 = c1at(v, i);
        if (c1)
            b = byteof(v[++i]);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += v[i];
        } else if (c1 || cp437_control(b)) {
            out += "\\u00";
            out += HEX[b >> 4];
            out += HEX[b & 0xF];
        } else {
            out += v[i];
        }
    }
    out += '"';
}

// The labels, as the row joins them, as a JSON list.
void jsonlabels(std::string& out, std::string_view joined)
{
    out += '[';
    for (size_t at = 0; !joined.empty();) {
        const size_t sep = joined.find(LABEL_SEP, at);
        jsonstring(out, joined.substr(at, sep - at));
        if (sep == std::string_view::npos)
            break;
        out += ',';
        at = sep + 1;
    }
    out += ']';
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

bool outrowof(const SUBRECORD& rec, std::string_view id, std::string_view file, CARDSHOW card, OUTROW& row)
{
    bool utf8 = true;
    for (size_t k = 0; k < NOUT; ++k) {
        const OUTCOLUMN& c = OUTCOLUMNS[k];
        std::string& v = row.values[k];
        v.clear();
        switch (c.kind) {
        case OUTKIND::ID:
            v.append(id);
            break;
        case OUTKIND::NAME:
            utf8 = utf8name(v, file);
            break;
        case OUTKIND::TEXT:
        case OUTKIND::AMOUNT:
            if (c.column == CARD_COLUMN)
                appendcp437(v, showncard(rec.columns[c.column], card));
            else
                appendcp437(v, rec.columns[c.column]);
            break;
        case OUTKIND::MASK:
            appendnumber(v, rec.masks[c.column]);
            break;
        case OUTKIND::LABELS:
            appendlabels(v, RECORD_COLUMNS[c.column], rec.masks[c.column]);
            break;
        }
    }
    return utf8;
}

void csvheader(std::string& out)
{
    for (size_t k = 0; k < NOUT; ++k) {
        if (k > 0)
            out += ',';
        out += OUTCOLUMNS[k].name;
    }
    out += "\r\n";
}

void csvrow(std::string& out, const OUTROW& row, FORMULAS formulas)
{
    for (size_t k = 0; k < NOUT; ++k) {
        if (k > 0)
            out += ',';
        csvvalue(out, row.values[k], guarded(OUTCOLUMNS[k], row.values[k], formulas));
    }
    out += "\r\n";
}

void jsonline(std::string& out, const OUTROW& row)
{
    out += '{';
    for (size_t k = 0; k < NOUT; ++k) {
        const OUTCOLUMN& c = OUTCOLUMNS[k];
        if (k > 0)
            out += ',';
        out += '"';
        out += c.name;
        out += "\":";
        if (c.kind == OUTKIND::MASK)
            out += row.values[k];
        else if (c.kind == OUTKIND::LABELS)
            jsonlabels(out, row.values[k]);
        else
            jsonstring(out, row.values[k]);
    }
    out += "}\n";
}
