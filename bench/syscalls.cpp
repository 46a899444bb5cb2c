/*
 * Runs a program under strace, turns the summary table into a map of counts by call name, and
 * compares such maps. straced gives the raw counts of one run; percall takes two of them and
 * spreads their difference over n, so that calls common to both runs cancel out. total and
 * breakdown reduce that result to a sum or to a line of text.
 */
#include "bench/syscalls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// One row of strace's summary: "% time seconds usecs/call calls [errors]
// syscall"; the name is the last column, the calls the fourth.
bool parserow(const std::string& line, std::string& name, long& calls)
{
    std::istringstream in(line);
    std::vector<std::string> cols;
    for (std::string c; in >> c;)
        cols.push_back(c);
    // A row without errors has five columns and one with errors six, so the count is at index 3
    // either way. The heading and the dashed rules fail the test on the first column.
    if (cols.size() < 5 || cols.back() == "total" ||
        cols[0].find_first_not_of("0123456789.") != std::string::npos)
        return false;
    name = cols.back();
    calls = std::strtol(cols[3].c_str(), nullptr, 10);
    return true;
}

}  // namespace

CALLS straced(const std::vector<std::string>& argv, const SCRIPT& script)
{
    const std::string dir = tempfolder("strace");
    const std::string out = dir + "/calls";
    // With -o the table goes to a file, apart from what the program writes to its terminal.
    std::vector<std::string> traced = {"/usr/bin/strace", "-f", "-c", "-o", out};
    traced.insert(traced.end(), argv.begin(), argv.end());
    runonce(traced, script, ENDING::CHILD);
    CALLS calls;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::string name;
        long n = 0;
        if (parserow(line, name, n))
            calls[name] += n;
    }
    std::filesystem::remove_all(dir);
    return calls;
}

std::map<std::string, double> percall(const CALLS& a, const CALLS& b, int n)
{
    std::map<std::string, double> out;
    for (const auto& [name, count] : a) {
        const auto it = b.find(name);
        const long more = count - (it == b.end() ? 0 : it->second);
        if (more != 0)
            out[name] = static_cast<double>(more) / n;
    }
    // Names found only in b come out negative: 5 calls there with n = 10 give -0.5.
    for (const auto& [name, count] : b) {
        if (!a.contains(name))
            out[name] = -static_cast<double>(count) / n;
    }
    return out;
}

double total(const std::map<std::string, double>& calls)
{
    double sum = 0;
    for (const auto& [name, n] : calls)
        sum += n;
    return sum;
}

std::string breakdown(const std::map<std::string, double>& calls)
{
    std::vector<std::pair<std::string, double>> rows(calls.begin(), calls.end());
    // Equal counts keep the map's order, by name.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& x, const auto& y) { return x.second > y.second; });
    std::string s;
    for (const auto& [name, n] : rows) {
        char count[32];
        if (std::fabs(n - std::round(n)) < 1e-9)
            std::snprintf(count, sizeof count, "%.0f", n);
        else
            std::snprintf(count, sizeof count, "%.2f", n);
        s += (s.empty() ? "" : ", ") + name + " " + count;
    }
    return s.empty() ? "none" : s;
}
