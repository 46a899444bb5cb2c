// Arbitrary answer sets through the record writer: what the editor can put
// into each slot, up to its field's width and without control characters;
// the amount as typed into its field. The bytes are taken slot by slot: a
// length, then that many characters (for the amount, that many keys).
//
// The file's text is read back on its own terms: the opening marker starts
// it; the marker line and an empty line end it; every record line but the
// last has 65 characters; no byte below 32 but CR LF stands in it. The
// record lines joined and read as RFC 4180 comma-separated values give
// exactly 41 columns, each the answer of its slot (the amount without its
// group separators, a group of boxes as the sum of its marked ones).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/answers.h"
#include "app/record.h"
#include "model/recordformat.h"
#include "platform/cp437.h"

// The one neighbour of the record writer in the program: the wipe of the
// record's buffer, which is libsodium's there.
void wipe(void* p, size_t len) { std::memset(p, 0, len); }

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The slots the pages bind to their fields, with the fields' widths.
struct SLOTWIDTH {
    int slot;
    uint32_t width;
};
// clang-format off
constexpr SLOTWIDTH SLOTS[] = {
    {SLOT_FIRSTNAME, 12}, {SLOT_LASTNAME, 16}, {SLOT_TITLE, 25}, {SLOT_COMPANY, 25},
    {SLOT_ADDRDETAIL, 25}, {SLOT_ADDRESS, 25}, {SLOT_CITY, 15}, {SLOT_STATE, 3}, {SLOT_ZIP, 7},
    {SLOT_ZIPEXT, 4}, {SLOT_COUNTRY, 15}, {SLOT_WORKPHONE, 16}, {SLOT_HOMEPHONE, 16},
    {SLOT_YES, 1}, {SLOT_NO, 1}, {SLOT_JOBLETTER, 1}, {SLOT_JOBOTHER, 25},
    {SLOT_INTEREST, 1}, {SLOT_REGISTERED, 1}, {SLOT_PURCHASES, 1}, {SLOT_SYSTEMS, 1},
    {SLOT_HOSTBOX + 0, 1}, {SLOT_HOSTBOX + 1, 1}, {SLOT_HOSTBOX + 2, 1}, {SLOT_HOSTBOX + 3, 1},
    {SLOT_HOSTBOX + 4, 1}, {SLOT_HOSTBOX + 5, 1},
    {SLOT_PLATBOX + 0, 1}, {SLOT_PLATBOX + 1, 1}, {SLOT_PLATBOX + 2, 1}, {SLOT_PLATBOX + 3, 1},
    {SLOT_PLATBOX + 4, 1}, {SLOT_PLATBOX + 5, 1}, {SLOT_PLATBOX + 6, 1}, {SLOT_PLATBOX + 7, 1},
    {SLOT_VERIFY, 16}, {SLOT_DATE, 11}, {SLOT_AMOUNT, 7}, {SLOT_CARD, 19}, {SLOT_EXPIRY, 8},
};
// clang-format on
constexpr uint32_t AMOUNT_WIDTH = 7;

struct BYTES {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
};

// The columns of a comma-separated record, each with whether it was quoted:
// a quoted column runs to the quote that is not doubled, and only a comma
// or the end may follow it; an unquoted one runs to the next comma and
// holds no quote.
struct COLVALUE {
    std::string text;
    bool quoted;
};
std::vector<COLVALUE> readcsv(std::string_view rec)
{
    std::vector<COLVALUE> cols;
    size_t i = 0;
    for (;;) {
        COLVALUE c{.text = {}, .quoted = false};
        if (i < rec.size() && rec[i] == '"') {
            c.quoted = true;
            for (++i;; ++i) {
                check(i < rec.size());
                if (rec[i] == '"') {
                    if (i + 1 < rec.size() && rec[i + 1] == '"') {
                        c.text += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                c.text += rec[i];
            }
        } else {
            for (; i < rec.size() && rec[i] != ','; ++i) {
                check(rec[i] != '"');
                c.text += rec[i];
            }
        }
        cols.push_back(c);
        if (i == rec.size())
            return cols;
        check(rec[i] == ',');
        ++i;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ANSWERS answers;
    std::memset(answers, 0, sizeof answers);
    BYTES in{.data = data, .size = size};
    for (const SLOTWIDTH& s : SLOTS) {
        char* value = answers[s.slot];
        const size_t n = in.next() % (s.width + 1);
        if (s.slot == SLOT_AMOUNT) {
            // Keys of the amount field as its editor takes them: while the
            // value has room, a digit, a decimal mark or a minus sign.
            constexpr char keys[] = "0123456789.-,";
            uint32_t pos = 0;
            for (size_t k = 0; k < n * 2; ++k) {
                const uint8_t b = in.next();
                pos = std::min<uint32_t>(b >> 4, static_cast<uint32_t>(std::strlen(value)));
                if (std::strlen(value) < AMOUNT_WIDTH - 1)
                    appchar(value, FIELDFMT{.pic = "N.,", .valid = "", .attr = 0, .just = 0}, &pos,
                            keys[b % (sizeof keys - 1)]);
            }
            continue;
        }
        for (size_t k = 0; k < n; ++k) {
            uint8_t c = in.next();
            if (cp437_control(c))
                c = static_cast<uint8_t>(c + 64);  // no control character comes from the editor
            value[k] = static_cast<char>(c);
        }
    }

    static char out[OUTPUT_MAX];
    const size_t len = buildrecord(answers, out);
    const std::string_view text(out, len);
    check(std::strlen(out) == len);

    // The markers, the lines and the bytes.
    const std::string_view marker = RECORD_MARKER;
    const std::string closing = std::string("\r\n") + RECORD_MARKER + "\r\n\r\n";
    check(text.starts_with(marker));
    check(text.size() > closing.size() && text.ends_with(closing));
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b == '\r')
            check(i + 1 < text.size() && text[i + 1] == '\n');
        else if (b == '\n')
            check(i > 0 && text[i - 1] == '\r');
        else
            check(b >= 32);
    }
    const std::string_view body =
        text.substr(0, text.size() - closing.size() + 2);  // up to the last line end
    std::string record;
    for (size_t at = 0; at < body.size();) {
        const size_t end = body.find("\r\n", at);
        check(end != std::string_view::npos);
        const size_t width = end - at;
        const bool last = end + 2 == body.size();
        check(last ? width >= 1 && width <= LINE_WIDTH : width == LINE_WIDTH);
        record += body.substr(at, width);
        at = end + 2;
    }

    // The columns.
    check(std::string_view(record).starts_with(marker));
    const std::vector<COLVALUE> cols = readcsv(std::string_view(record).substr(marker.size()));
    check(cols.size() == 41);
    for (size_t i = 0; i < cols.size(); ++i) {
        const COLUMN& c = RECORD_COLUMNS[i];
        switch (c.kind) {
        case COLKIND::BARE:
            check(!cols[i].quoted && cols[i].text == c.text);
            break;
        case COLKIND::QUOTED:
            check(cols[i].quoted && cols[i].text == (c.slot == NO_SLOT ? "" : answers[c.slot]));
            break;
        case COLKIND::AMOUNT: {
            std::string amount;
            for (const char* p = answers[c.slot]; *p != '\0'; ++p) {
                if (*p != ',')
                    amount += *p;
            }
            check(!cols[i].quoted && cols[i].text == amount);
            break;
        }
        case COLKIND::MASK: {
            unsigned long sum = 0;
            for (int b = 0; b < c.count; ++b) {
                if (answers[c.slot + b][0] == 'X')
                    sum += 1ul << b;
            }
            check(!cols[i].quoted && cols[i].text == std::to_string(sum));
            break;
        }
        }
    }
    return 0;
}
