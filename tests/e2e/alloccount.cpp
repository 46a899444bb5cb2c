// Preloaded into the program by the allocation test: counts every heap
// allocation (operator new comes here through malloc) and, as the program
// ends, writes the count to the file named by TALVEX_ALLOCS.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

// The C library's own allocator, under its own (reserved) names.
extern "C" {
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
}

namespace {

std::atomic<long> allocations{0};

// At exit, with nothing that allocates: the count in decimal.
__attribute__((destructor)) void report()
{
    const char* path = getenv("TALVEX_ALLOCS");
    if (path == nullptr)
        return;
    char digits[24];
    char* p = digits + sizeof digits;
    long n = allocations.load();
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] ssize_t w = ::write(fd, p, static_cast<size_t>(digits + sizeof digits - p));
    ::close(fd);
}

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept
{
    ++allocations;
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept
{
    ++allocations;
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) noexcept
{
    ++allocations;
    return __libc_realloc(p, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    ++allocations;
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept
{
    ++allocations;
    *out = __libc_memalign(alignment, size);
    return *out != nullptr ? 0 : 12;  // ENOMEM
}

}  // extern "C"
