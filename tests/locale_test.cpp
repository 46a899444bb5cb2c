/*
 * Checks codesetof, which takes the values of LC_ALL, LC_CTYPE and LANG as three strings and
 * answers with a CODESET. One table pairs such triples with the expected result, and forcases
 * hands each row to the check. The values go in as arguments, so the test leaves the environment
 * of the process alone. Both sides are compared as words from name(), which makes a failure
 * readable.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>

#include "tests/casetable.h"

namespace {

const char* name(CODESET c)
{
    // Whatever is neither utf8 nor ascii becomes "eightbit", so a further CODESET value would
    // compare equal to eightbit until it gets a word here.
    return c == CODESET::utf8 ? "utf8" : c == CODESET::ascii ? "ascii" : "eightbit";
}

TEST(Locale, TheEncodingIsReadFromTheFirstLocaleVariableThatIsSet)
{
    const struct {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        CODESET expected;
        // clang-format off
    } cases[] = {
        {nullptr, nullptr, nullptr, CODESET::ascii},
        {"", "", "", CODESET::ascii},
        {nullptr, nullptr, "C", CODESET::ascii},
        {nullptr, nullptr, "POSIX", CODESET::ascii},
        {nullptr, nullptr, "C.UTF-8", CODESET::utf8},
        {nullptr, nullptr, "C.utf8", CODESET::utf8},
        {nullptr, nullptr, "en_US.UTF-8", CODESET::utf8},
        {nullptr, nullptr, "de_DE.utf8@euro", CODESET::utf8},
        {nullptr, nullptr, "sr_RS.UTF-8@latin", CODESET::utf8},
        {nullptr, nullptr, "en_US.ISO-8859-1", CODESET::eightbit},
        {nullptr, nullptr, "de_DE@euro", CODESET::eightbit},
        {nullptr, nullptr, "en_US", CODESET::eightbit},
        {nullptr, nullptr, "en_US.ANSI_X3.4-1968", CODESET::ascii},
        {nullptr, nullptr, "en_US.US-ASCII", CODESET::ascii},
        {nullptr, nullptr, "en_US.UTF-16", CODESET::eightbit},
        {nullptr, nullptr, "en_US.", CODESET::eightbit},
        // LC_ALL wins over LC_CTYPE, which wins over LANG; an empty one counts as unset.
        {"C", "en_US.UTF-8", "en_US.UTF-8", CODESET::ascii},
        {nullptr, "en_US.UTF-8", "C", CODESET::utf8},
        {"", "", "en_US.UTF-8", CODESET::utf8},
        {"", "fr_FR.ISO-8859-15", "en_US.UTF-8", CODESET::eightbit},
    };
    // clang-format on
    forcases(cases, [&](const auto& c) {
        // A null pointer must not be added to a std::string, so it is traced as (unset); an empty
        // value shows nothing after its equals sign.
        SCOPED_TRACE(std::string("LC_ALL=") + (c.lc_all ? c.lc_all : "(unset)") + " LC_CTYPE=" +
                     (c.lc_ctype ? c.lc_ctype : "(unset)") + " LANG=" + (c.lang ? c.lang : "(unset)"));
        EXPECT_STREQ(name(codesetof(c.lc_all, c.lc_ctype, c.lang)), name(c.expected));
    });
}

}  // namespace
