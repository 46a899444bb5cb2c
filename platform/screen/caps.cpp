#include "platform/screen/caps.h"

// The bytes go to the terminal as they are, not through tputs, and the
// terminals this program runs in need no delays.
void putcap(std::string& out, std::string_view s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            size_t e = i + 2;
            while (e < s.size() &&
                   ((s[e] >= '0' && s[e] <= '9') || s[e] == '.' || s[e] == '*' || s[e] == '/'))
                ++e;
            if (e < s.size() && s[e] == '>' && e > i + 2) {
                i = e;
                continue;
            }
        }
        out += s[i];
    }
}

std::string nopadding(std::string_view cap)
{
    std::string out;
    putcap(out, cap);
    return out;
}
