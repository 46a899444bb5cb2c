// The terminal's character encoding, as the locale's environment names it.
#pragma once

enum class CODESET {
    utf8,      // UTF-8
    ascii,     // the C locale's plain ASCII
    eightbit,  // an 8-bit code such as ISO 8859-1
};

// The encoding named by the first of LC_ALL, LC_CTYPE and LANG that is set
// and not empty (nullptr for one that is not set), read the way the C
// library reads a locale name (language_territory.codeset@modifier): "C",
// "POSIX" or none at all is ASCII; a name without a codeset has its
// language's 8-bit code.
CODESET codesetof(const char* lc_all, const char* lc_ctype, const char* lang);
