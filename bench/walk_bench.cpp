// The walk over one folder of many record files: the most memory it holds
// at once for them (allocated through new, counted here), per file, and its
// time per file. The folder's names are what a walk keeps, so the bytes per
// file must stay near a name's length however many files there are.
//
//   walk_bench [FILES [FOLDER]]   (1000000 files, in a new folder under the
//                                  temporary folder, by default)
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "reader/walk.h"

namespace fs = std::filesystem;

namespace {

// The counting operator new and delete below are where the memory comes
// from and goes back to.
// NOLINTBEGIN(cppcoreguidelines-owning-memory,cppcoreguidelines-no-malloc)
size_t live = 0;
size_t peak = 0;

void* counted(size_t n)
{
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr)
        throw std::bad_alloc();
    live += malloc_usable_size(p);
    peak = std::max(peak, live);
    return p;
}

void uncounted(void* p)
{
    if (p == nullptr)
        return;
    live -= malloc_usable_size(p);
    std::free(p);
}
// NOLINTEND(cppcoreguidelines-owning-memory,cppcoreguidelines-no-malloc)

}  // namespace

void* operator new(size_t n) { return counted(n); }
void* operator new[](size_t n) { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t /*n*/) noexcept { uncounted(p); }
void operator delete[](void* p, size_t /*n*/) noexcept { uncounted(p); }

int main(int argc, char** argv)
{
    const size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    std::string base = argc > 2 ? argv[2] : (fs::temp_directory_path() / "walk_bench.XXXXXX").string();
    if (argc <= 2 && mkdtemp(base.data()) == nullptr) {
        std::perror("walk_bench: a temporary folder");
        return 1;
    }
    const fs::path folder = fs::path(base) / "in";
    fs::create_directories(folder);
    char name[32];
    for (size_t i = 0; i < files; ++i) {
        std::snprintf(name, sizeof name, "%08zu.sub", (i * 7919) % files);  // not made in order
        std::ofstream(folder / name);
    }

    const size_t before = live;
    peak = live;
    const auto start = std::chrono::steady_clock::now();
    size_t walked = 0;
    {
        const auto w = walkof({folder.string()}, nullptr, false);
        FOUND f;
        std::string trouble;
        while (nextfile(*w, f, trouble))
            ++walked;
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;

    std::printf("%zu files walked of %zu\n", walked, files);
    std::printf("most held at once: %zu bytes, %.1f a file (a name is %zu bytes)\n", peak - before,
                static_cast<double>(peak - before) / static_cast<double>(files), std::strlen("00000000.sub"));
    std::printf("time: %.0f ns a file\n", took.count() / static_cast<double>(files));
    if (argc <= 2)
        fs::remove_all(base);
    return walked == files ? 0 : 1;
}
