// Keys decoded per second from what a terminal sends: plain typing, a paste
// mixed with cursor keys and UTF-8, and keys that come only as escape
// sequences.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/keys/keydecode.h"

namespace {

// The key strings of an xterm description.
struct KEYCAP {
    std::string_view name;
    const char* bytes;
};
// clang-format off
constexpr KEYCAP XTERM[] = {
    {.name = "kcuu1", .bytes = "\x1bOA"}, {.name = "kcud1", .bytes = "\x1bOB"},
    {.name = "kcub1", .bytes = "\x1bOD"}, {.name = "kcuf1", .bytes = "\x1bOC"},
    {.name = "khome", .bytes = "\x1bOH"}, {.name = "kend", .bytes = "\x1bOF"},
    {.name = "kpp", .bytes = "\x1b[5~"},  {.name = "knp", .bytes = "\x1b[6~"},
    {.name = "kdch1", .bytes = "\x1b[3~"}, {.name = "kbs", .bytes = "\x7f"},
    {.name = "kf1", .bytes = "\x1bOP"},
};
// clang-format on

const char* xterm(const char* cap)
{
    for (const KEYCAP& k : XTERM) {
        if (k.name == cap)
            return k.bytes;
    }
    return nullptr;
}

void decodeall(benchmark::State& state, const std::string& input)
{
    const std::vector<KEYSTRING> keys = terminalkeys(xterm);
    size_t decoded = 0;
    // The benchmark library's loop: its variable is never read.
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        std::string_view in = input;
        while (!in.empty()) {
            DECODED d = decodekey(in, SEQUENCE_WAIT_MS, true, keys);
            benchmark::DoNotOptimize(d);
            in.remove_prefix(d.used);
            ++decoded;
        }
    }
    state.counters["keys/s"] = benchmark::Counter(static_cast<double>(decoded), benchmark::Counter::kIsRate);
}

std::string repeated(std::string_view piece, size_t bytes)
{
    std::string s;
    while (s.size() < bytes)
        s += piece;
    return s;
}

void typing(benchmark::State& state) { decodeall(state, repeated("jane doe, 1 main st\t", 4096)); }
void paste(benchmark::State& state)
{
    decodeall(state, repeated("M\xc3\xbcller\x1b[D\x1bOD\x7f\xe2\x94\x80\t", 4096));
}
void sequences(benchmark::State& state)
{
    decodeall(state, repeated("\x1b[6~\x1b[5~\x1b[1;5C\x1b[27;5;13~\x1b[Z\x1bOP", 4096));
}

BENCHMARK(typing);
BENCHMARK(paste);
BENCHMARK(sequences);

}  // namespace
