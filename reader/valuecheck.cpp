#include "reader/valuecheck.h"

#include <cstdint>

#include "platform/cp437.h"

namespace {

constexpr size_t AMOUNT_COLUMN = columnof(SLOT_AMOUNT);
constexpr size_t CARD_COLUMN = columnof(SLOT_CARD);
constexpr size_t EXPIRY_COLUMN = columnof(SLOT_EXPIRY);
constexpr size_t CARD_FEWEST = 13;
constexpr size_t CARD_MOST = 19;

constexpr bool isdigit(char c) { return c >= '0' && c <= '9'; }

// A column as messages name it: its number from 1 and its output name.
std::string columnlabel(size_t i)
{
    return "column " + std::to_string(i + 1) + " (" + RECORD_COLUMNS[i].name + ")";
}

bool holdscontrol(std::string_view v)
{
    for (const char c : v)
        if (cp437_control(static_cast<uint8_t>(c)))
            return true;
    return false;
}

// A plain decimal number above 0: no minus sign, and a digit other than 0.
bool abovezero(std::string_view amount)
{
    return !amount.starts_with('-') && amount.find_first_of("123456789") != std::string_view::npos;
}

// The card number's digits: groups of digits, a single space or hyphen
// between two groups. Empty when it is not of that form.
std::string carddigits(std::string_view card)
{
    std::string digits;
    for (size_t i = 0; i < card.size(); ++i) {
        const char c = card[i];
        if (isdigit(c))
            digits += c;
        else if ((c != ' ' && c != '-') || i == 0 || i + 1 == card.size() || !isdigit(card[i - 1]) ||
                 !isdigit(card[i + 1]))
            return {};
    }
    return digits;
}

// The Luhn check: from the right, every second digit doubled (less 9 when
// above 9), the sum a multiple of 10.
bool luhn(std::string_view digits)
{
    unsigned sum = 0;
    bool doubled = false;
    for (size_t i = digits.size(); i-- > 0;) {
        unsigned d = static_cast<unsigned>(digits[i] - '0');
        if (doubled)
            d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

// MM/YY, the month 01 to 12.
bool expiry(std::string_view v)
{
    if (v.size() != 5 || !isdigit(v[0]) || !isdigit(v[1]) || v[2] != '/' || !isdigit(v[3]) || !isdigit(v[4]))
        return false;
    const int month = (v[0] - '0') * 10 + (v[1] - '0');
    return month >= 1 && month <= 12;
}

void paymentwarnings(const SUBRECORD& rec, std::vector<std::string>& warnings)
{
    const std::string& amount = rec.columns[AMOUNT_COLUMN];
    if (!plaindecimal(amount))
        warnings.push_back(columnlabel(AMOUNT_COLUMN) + " is not a number");
    else if (!abovezero(amount))
        warnings.push_back(columnlabel(AMOUNT_COLUMN) + " is not above 0");

    const std::string digits = carddigits(rec.columns[CARD_COLUMN]);
    if (digits.size() < CARD_FEWEST || digits.size() > CARD_MOST)
        warnings.push_back(columnlabel(CARD_COLUMN) + " is not 13 to 19 digits");
    else if (!luhn(digits))
        warnings.push_back(columnlabel(CARD_COLUMN) + " fails the Luhn check");

    if (!expiry(rec.columns[EXPIRY_COLUMN]))
        warnings.push_back(columnlabel(EXPIRY_COLUMN) + " is not MM/YY");
}

}  // namespace

bool plaindecimal(std::string_view amount)
{
    if (amount.starts_with('-'))
        amount.remove_prefix(1);
    bool digit = false;
    bool mark = false;
    for (const char c : amount) {
        if (isdigit(c))
            digit = true;
        else if (c == DECIMAL_MARK && !mark)
            mark = true;
        else
            return false;
    }
    return digit;
}

void valuewarnings(const SUBRECORD& rec, std::vector<std::string>& warnings)
{
    for (size_t i = 0; i < RECORD_NCOLUMNS; ++i)
        if (RECORD_COLUMNS[i].name != nullptr && holdscontrol(rec.columns[i]))
            warnings.push_back(columnlabel(i) + " holds a control character");
    if (!rec.columns[AMOUNT_COLUMN].empty() || !rec.columns[CARD_COLUMN].empty() ||
        !rec.columns[EXPIRY_COLUMN].empty())
        paymentwarnings(rec, warnings);
}
