/*
 * Turns attribute changes into terminal strings and picks the attribute to write a cell in. Both
 * decisions compare the pens that penof derives, not attribute bytes, so 0x07 and 0x87 cost
 * nothing to switch between. penfor prices its candidates through putpen's counting mode, which
 * shares the writing path.
 */
#include "platform/screen/pen.h"

#include "platform/terminfo.h"

namespace {

// The string that sets colour n of colourstrs.
const std::string& colourstr(PENCAPS& pen, int n)
{
    if ((pen.expanded & 1U << n) == 0) {
        // Index 20, for example, is setab with parameter 4. Padding is stripped after expansion,
        // since setaf and setab are kept as described.
        pen.colourstrs[n] = nopadding(tiexpand(n < BG_STRS ? pen.setaf : pen.setab, n % BG_STRS));
        pen.expanded |= 1U << n;
    }
    return pen.colourstrs[n];
}

// The bytes that turn on what `want` has and `have` has not: the modes,
// then the colours. A pen without colours (-1) has none to set.
void putpenon(PEN have, PEN want, PENCAPS& pen, std::string* out, size_t& n)
{
    auto put = [&](const std::string& s) {
        n += s.size();
        if (out != nullptr)
            *out += s;
    };
    if (want.bold && !have.bold)
        put(pen.boldon);
    if (want.ul && !have.ul)
        put(pen.ulon);
    if (want.rev && !have.rev)
        put(pen.revon);
    if (want.fg >= 0 && want.fg != have.fg)
        put(colourstr(pen, want.fg));
    if (want.bg >= 0 && want.bg != have.bg)
        put(colourstr(pen, BG_STRS + want.bg));
}

}  // namespace

PENCAPS pencapsof(const TERMCAPS& caps, const QUIRKS& quirks)
{
    // The result points at `quirks`, which must outlive it.
    PENCAPS pen{.quirks = &quirks, .setaf = caps.setaf, .setab = caps.setab};
    pen.sgr0 = nopadding(caps.sgr0);
    pen.boldon = nopadding(caps.bold);
    pen.ulon = nopadding(caps.smul);
    pen.revon = nopadding(caps.rev);
    return pen;
}

size_t putpen(std::string* out, int from, int to, PENCAPS& pen)
{
    PEN want = penof(to, pen);
    PEN have;
    // An unknown pen may have any mode on, so only sgr0 gives a known start.
    bool reset = from < 0;
    if (!reset) {
        have = penof(from, pen);
        if (have == want)
            return 0;
        reset = (have.bold && !want.bold) || (have.ul && !want.ul) || (have.rev && !want.rev);
    }
    size_t n = 0;
    if (reset) {
        n += pen.sgr0.size();
        if (out != nullptr)
            *out += pen.sgr0;
        // The defaults are now in force, so putpenon sends every colour and mode of `want` again.
        have = PEN{};
    }
    putpenon(have, want, pen, out, n);
    return n;
}

int penfor(int attr, CELL cell, PENCAPS& pen)
{
    if (attr < 0)
        return cell.attr;
    if (attr == cell.attr)
        return attr;
    PEN have = penof(attr, pen);
    PEN want = penof(cell.attr, pen);
    if (have == want)
        return attr;
    if (!showsspace(cell.ch))
        return cell.attr;
    if (spacepen(have) == spacepen(want))
        return attr;
    // With 8 colours and bold, a 0x17 space after 0x0E gives 0x1E: one background string, where
    // 0x17 needs sgr0 and both colours. Without colours the kept foreground may underline, hence
    // the spacepen check.
    int mixed = (attr & 0x0F) | (cell.attr & 0x70);
    if (spacepen(penof(mixed, pen)) == spacepen(want) &&
        penlen(attr, mixed, pen) < penlen(attr, cell.attr, pen))
        return mixed;
    return cell.attr;
}
