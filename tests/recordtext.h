// Record files as text, for the reader's tests: a record cut into lines as
// the writer cuts it, and a file's record joined back. The format is spelled
// out here, not taken from the program's own definition of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/record.h"

inline constexpr char MARKER[] = "**@@KOR DATA@@**";

inline std::string lines(const std::vector<std::string>& ls)
{
    std::string s;
    for (const std::string& l : ls)
        s += l + "\r\n";
    return s;
}

// A record cut into a file as the writer does, for records the writer
// cannot give.
inline std::string cut(std::string_view record)
{
    std::vector<std::string> ls;
    for (size_t at = 0; at < record.size(); at += 65)
        ls.emplace_back(record.substr(at, 65));
    ls.emplace_back(MARKER);
    ls.emplace_back("");
    return lines(ls);
}

// The file the writer makes of these answers.
inline std::string built(const ANSWERS& answers)
{
    char out[OUTPUT_MAX];
    const size_t len = buildrecord(answers, out);
    return {out, len};
}

// The record of a file, its lines joined without the framing.
inline std::string recordof(const std::string& file)
{
    std::string r;
    for (size_t at = 0;;) {
        const size_t end = file.find("\r\n", at);
        const std::string line = file.substr(at, end - at);
        if (at > 0 && line == MARKER)
            return r;
        r += line;
        at = end + 2;
    }
}
