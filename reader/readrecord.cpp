#include "reader/readrecord.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

constexpr std::string_view MARKER{RECORD_MARKER};
constexpr size_t AMOUNT_COLUMN = columnof(SLOT_AMOUNT);
static_assert(RECORD_COLUMNS[AMOUNT_COLUMN].kind == COLKIND::AMOUNT);
static_assert(std::string_view(LINE_END) == "\r\n", "the lines are read as ending in CR LF");

bool fail(READERROR& err, size_t line, size_t column, std::string what)
{
    err.line = line;
    err.column = column;
    err.what = std::move(what);
    return false;
}

// The quoted text of the marker, as messages show it.
std::string markertext() { return std::string(1, QUOTE) + RECORD_MARKER + QUOTE; }

enum class PART { RECORD, EMPTYLINE, END };

// How far the framing has got, line by line.
struct FRAMING {
    PART part = PART::RECORD;
    size_t shortline = 0;  // a record line shorter than the width, which only the last may be
    size_t shortlength = 0;
};

// A line of the record: every one but the last has exactly LINE_WIDTH
// characters.
bool takerecordline(FRAMING& f, size_t line, std::string_view content, std::string& joined, READERROR& err)
{
    if (content.empty())
        return fail(err, line, 1, "the closing marker line " + markertext() + " is missing");
    if (f.shortline != 0)
        return fail(err, f.shortline, f.shortlength + 1,
                    "the line has " + std::to_string(f.shortlength) +
                        " characters; every record line but the last has " + std::to_string(LINE_WIDTH));
    if (content.size() > LINE_WIDTH)
        return fail(err, line, LINE_WIDTH + 1,
                    "the line is longer than " + std::to_string(LINE_WIDTH) + " characters");
    if (content.size() < LINE_WIDTH) {
        f.shortline = line;
        f.shortlength = content.size();
    }
    joined.append(content);
    return true;
}

// One line's characters, without its line end: a record line, the closing
// marker, or the empty line after it.
bool takeline(FRAMING& f, size_t line, std::string_view content, std::string& joined, READERROR& err)
{
    if (f.part == PART::END)
        return fail(err, line, 1, "there is more after the final empty line");
    if (f.part == PART::RECORD && line > 1 && content == MARKER)
        f.part = PART::EMPTYLINE;
    else if (f.part == PART::RECORD)
        return takerecordline(f, line, content, joined, err);
    else if (!content.empty())
        return fail(err, line, 1, "the line after the closing marker is not empty");
    else
        f.part = PART::END;
    return true;
}

// Checks the framing of the file's lines and joins the record lines into
// joined. Every record line but the last has exactly LINE_WIDTH characters;
// the last ends in the last column's closing quote, so no record line after
// the first can be the marker alone, and the first line that is ends the
// record.
bool joinlines(std::string_view text, std::string& joined, READERROR& err)
{
    joined.clear();
    if (text.empty())
        return fail(err, 1, 1, "the file is empty: a run ended before its answers were stored");
    if (!text.starts_with(MARKER))
        return fail(err, 1, 1, "the record does not begin with the marker " + markertext());

    FRAMING f;
    size_t line = 1;
    for (size_t at = 0; at < text.size(); ++line) {
        // The line's characters, and whether CR LF ends them.
        const size_t start = at;
        const size_t lf = text.find('\n', at);
        const size_t stop = lf == std::string_view::npos ? text.size() : lf;
        std::string_view content = text.substr(at, stop - at);
        const bool cr = content.ends_with('\r');
        if (cr)
            content.remove_suffix(1);
        at = lf == std::string_view::npos ? text.size() : lf + 1;

        if (!takeline(f, line, content, joined, err))
            return false;
        if (lf == std::string_view::npos)
            return fail(err, line, text.size() - start + 1, "the line does not end in CR LF");
        if (!cr)
            return fail(err, line, lf - start + 1, "LF without CR");
    }
    if (f.part == PART::RECORD)
        return fail(err, line, 1, "the file ends before the closing marker line " + markertext());
    if (f.part == PART::EMPTYLINE)
        return fail(err, line, 1, "the empty line after the closing marker is missing");
    return true;
}

// One column of the joined record: from its first character to just past
// its last, the quotes included.
struct SPAN {
    size_t start = 0;
    size_t end = 0;
    bool quoted = false;
};

// Room for the columns of either form and one more, which is all a count
// that fits neither needs.
constexpr size_t MAXSPANS = OLDER_NCOLUMNS + 1;

struct SPANS {
    std::array<SPAN, MAXSPANS> at;
    size_t count = 0;  // every column of the record, also those past the room
};

// The place in the file of a character of the joined record: every record
// line but the last has exactly LINE_WIDTH characters. Just past the
// record's end is just past the last line's last character.
void place(const std::string& joined, size_t pos, READERROR& err)
{
    const size_t p = pos < joined.size() ? pos : joined.size() - 1;
    err.line = p / LINE_WIDTH + 1;
    err.column = p % LINE_WIDTH + 1 + (pos - p);
}

bool failat(const std::string& joined, size_t pos, READERROR& err, std::string what)
{
    place(joined, pos, err);
    err.what = std::move(what);
    return false;
}

std::string columnname(size_t i) { return "column " + std::to_string(i + 1); }

// Splits the columns after the marker by RFC 4180: a quoted column runs to
// the quote that is not doubled, and a comma or the record's end must follow
// it. A quote that is not doubled inside a value (as files from before the
// doubling hold) cannot be told from the end of the value, so it is an
// error rather than a guess.
bool splitcolumns(const std::string& joined, SPANS& spans, READERROR& err)
{
    spans.count = 0;
    const std::string_view r{joined};
    size_t at = MARKER.size();
    if (at == r.size())
        return true;
    for (;;) {
        SPAN s{at, at, false};
        if (at < r.size() && r[at] == QUOTE) {
            s.quoted = true;
            size_t q = at + 1;
            for (;;) {
                q = r.find(QUOTE, q);
                if (q == std::string_view::npos)
                    return failat(joined, at, err,
                                  columnname(spans.count) + ": the quoted value has no closing quote");
                if (q + 1 < r.size() && r[q + 1] == QUOTE) {
                    q += 2;
                    continue;
                }
                break;
            }
            s.end = q + 1;
            if (s.end < r.size() && r[s.end] != COLUMN_SEP)
                return failat(joined, at, err,
                              columnname(spans.count) + ": a quote inside the quoted value is not doubled");
        } else {
            const size_t comma = r.find(COLUMN_SEP, at);
            s.end = comma == std::string_view::npos ? r.size() : comma;
            if (r.substr(at, s.end - at).find(QUOTE) != std::string_view::npos)
                return failat(joined, at, err,
                              columnname(spans.count) + ": a quote inside an unquoted column");
        }
        if (spans.count < MAXSPANS)
            spans.at[spans.count] = s;
        ++spans.count;
        if (s.end == r.size())
            return true;
        at = s.end + 1;
    }
}

bool alldigits(std::string_view v) { return v.find_first_not_of("0123456789") == std::string_view::npos; }

// The older form's amount of 1,000 or more: column 26 holds the thousands
// (1 to 3 digits after an optional minus) and column 27 the rest (exactly 3
// digits, then perhaps the decimal part), both unquoted.
bool olderamount(std::string_view r, const SPAN& high, const SPAN& low)
{
    if (high.quoted || low.quoted)
        return false;
    std::string_view h = r.substr(high.start, high.end - high.start);
    if (h.starts_with('-'))
        h.remove_prefix(1);
    if (h.empty() || h.size() > 3 || !alldigits(h))
        return false;
    const std::string_view l = r.substr(low.start, low.end - low.start);
    if (l.size() < 3 || !alldigits(l.substr(0, 3)))
        return false;
    const std::string_view decimals = l.substr(3);
    return decimals.empty() || (decimals[0] == DECIMAL_MARK && alldigits(decimals.substr(1)));
}

// A column's value: the quotes removed and doubled quotes made single.
void valueof(std::string_view r, const SPAN& s, std::string& out)
{
    if (!s.quoted) {
        out.append(r.substr(s.start, s.end - s.start));
        return;
    }
    for (size_t i = s.start + 1; i + 1 < s.end; ++i) {
        out += r[i];
        if (r[i] == QUOTE)
            ++i;
    }
}

// Checks one column against its entry of the column table and stores its
// value; a mask's number goes to mask.
bool checkcolumn(const std::string& joined, size_t i, const SPAN& s, const std::string& value,
                 unsigned long& mask, READERROR& err)
{
    const COLUMN& c = RECORD_COLUMNS[i];
    switch (c.kind) {
    case COLKIND::BARE:
        if (s.quoted || value != c.text)
            return failat(joined, s.start, err, columnname(i) + ": not the constant " + c.text);
        break;
    case COLKIND::QUOTED:
        if (c.slot == NO_SLOT && (!s.quoted || !value.empty()))
            return failat(joined, s.start, err, columnname(i) + ": not the empty quoted constant \"\"");
        if (!s.quoted)
            return failat(joined, s.start, err, columnname(i) + ": not quoted");
        break;
    case COLKIND::AMOUNT:
        if (s.quoted)
            return failat(joined, s.start, err, columnname(i) + ": the amount is quoted");
        break;
    case COLKIND::MASK: {
        if (s.quoted || value.empty() || !alldigits(value))
            return failat(joined, s.start, err, columnname(i) + ": not a decimal number");
        if (value.size() > 1 && value[0] == '0')
            return failat(joined, s.start, err, columnname(i) + ": a mask with leading zeros");
        const unsigned long limit = masklimit(c);
        unsigned long m = 0;
        for (char d : value) {
            m = m * 10 + static_cast<unsigned long>(d - '0');
            if (m > limit)
                return failat(joined, s.start, err,
                              columnname(i) + ": the mask is out of range 0 to " + std::to_string(limit));
        }
        mask = m;
        break;
    }
    }
    return true;
}

// The older form's amount, in two columns, joined back into one without its
// separator, as a new file stores it, into value; the columns after it move
// up by one.
void joinamount(const std::string& joined, SPANS& spans, std::string& value)
{
    SPAN& amount = spans.at[AMOUNT_COLUMN];
    value.clear();
    valueof(joined, amount, value);
    valueof(joined, spans.at[AMOUNT_COLUMN + 1], value);
    amount.end = spans.at[AMOUNT_COLUMN + 1].end;
    for (size_t i = AMOUNT_COLUMN + 1; i < RECORD_NCOLUMNS; ++i)
        spans.at[i] = spans.at[i + 1];
    spans.count = RECORD_NCOLUMNS;
}

// Fails the file at a byte of its text, told by line and column.
bool failbyte(std::string_view text, size_t pos, READERROR& err, std::string what)
{
    const std::string_view before = text.substr(0, pos);
    const size_t lf = before.rfind('\n');
    const size_t start = lf == std::string_view::npos ? 0 : lf + 1;
    return fail(err, static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1, pos - start + 1,
                std::move(what));
}

}  // namespace

bool readrecord(std::string_view text, SUBRECORD& rec, READERROR& err)
{
    rec.older = false;
    rec.masks.fill(0);
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos)
        return failbyte(text, nul, err, "a NUL byte");
    if (text.size() > RECORD_FILE_MAX)
        return failbyte(text, RECORD_FILE_MAX, err,
                        "the file is longer than any record, " + std::to_string(RECORD_FILE_MAX) + " bytes");
    if (!joinlines(text, rec.joined, err))
        return false;
    SPANS spans;
    if (!splitcolumns(rec.joined, spans, err))
        return false;

    const std::string& joined = rec.joined;
    if (spans.count == OLDER_NCOLUMNS &&
        olderamount(joined, spans.at[AMOUNT_COLUMN], spans.at[AMOUNT_COLUMN + 1])) {
        rec.older = true;
        joinamount(joined, spans, rec.columns[AMOUNT_COLUMN]);
    } else if (spans.count != RECORD_NCOLUMNS) {
        // Told at the first column too many, or at the end.
        const size_t at = spans.count > RECORD_NCOLUMNS ? spans.at[RECORD_NCOLUMNS].start : joined.size();
        return failat(joined, at, err,
                      "the record has " + std::to_string(spans.count) + " columns where " +
                          std::to_string(RECORD_NCOLUMNS) + " are expected");
    }

    for (size_t i = 0; i < RECORD_NCOLUMNS; ++i) {
        std::string& value = rec.columns[i];
        if (!(rec.older && i == AMOUNT_COLUMN)) {
            value.clear();
            valueof(joined, spans.at[i], value);
        }
        if (!checkcolumn(joined, i, spans.at[i], value, rec.masks[i], err))
            return false;
    }
    return true;
}
