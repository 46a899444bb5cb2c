/*
 * Formats a progress line and redraws it in place on standard error; the width kept between calls
 * tells how much old text to cover or blank.
 */
#include "reader/progress.h"

#include <unistd.h>

#include <cmath>

#include "reader/options.h"

namespace {

std::string duration(double s)
{
    // Rounded up before the split, so 59.2 becomes 60 and shows as "1 min 0 s".
    const auto whole = static_cast<unsigned long>(std::ceil(s));
    if (whole < 60)
        return std::to_string(whole) + " s";
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

}  // namespace

std::string progressline(size_t done, size_t found, bool known, double seconds)
{
    std::string line = "talvex-read: " + std::to_string(done) + " of " + std::to_string(found) + " files";
    if (!known)
        line += " found so far";
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    line += ", " + std::to_string(static_cast<unsigned long>(rate)) + " files/s";
    // A zero rate gives no estimate, which also avoids dividing by it.
    if (known && rate > 0)
        line += ", " + duration(static_cast<double>(found - done) / rate) + " left";
    return line;
}

void progressdraw(PROGRESS& p, size_t done, size_t found, bool known)
{
    if (!p.on)
        return;
    const auto now = std::chrono::steady_clock::now();
    // With no line on screen the wait is skipped, so a cleared line returns at once.
    if (p.width != 0 && now - p.drawn < std::chrono::milliseconds(100))
        return;
    p.drawn = now;
    const std::string line =
        progressline(done, found, known, std::chrono::duration<double>(now - p.start).count());
    std::string s = "\r" + line;
    // Spaces cover a longer predecessor's tail: 50 characters, then 45, adds 5.
    if (line.size() < p.width)
        s.append(p.width - line.size(), ' ');
    p.width = line.size();
    writefd(STDERR_FILENO, s);
}

void progressclear(PROGRESS& p)
{
    if (p.width == 0)
        return;
    // The two extra places hold the carriage returns; the last leaves the cursor at the line's
    // start.
    std::string blank(p.width + 2, ' ');
    blank.front() = blank.back() = '\r';
    writefd(STDERR_FILENO, blank);
    p.width = 0;
}
