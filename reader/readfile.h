// Reading one record file from its descriptor, never past what the longest
// record fills, and the id that its bytes give it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/sealformat.h"
#include "reader/readrecord.h"

// Reading one byte past the longest file tells that a file is longer.
constexpr size_t READ_MAX = RECORD_FILE_MAX + 1;
// The same for a sealed file: the longest record sealed, and a byte.
constexpr size_t SEALED_READ_MAX = RECORD_FILE_MAX + SEAL_OVERHEAD + 1;

// Reads the file open on fd into buf, at most READ_MAX bytes, or
// SEALED_READ_MAX when it begins with SEAL_MAGIC. It stops early at the
// first byte that fits neither the record's opening marker nor SEAL_MAGIC,
// and in a file that is not sealed at a NUL byte (a sealed box holds any
// bytes): what is read then is enough to tell the file damaged. Returns the
// number of bytes read, or -1 with errno set.
ssize_t readbounded(int fd, std::vector<char>& buf);

// The id of a file: the SHA-256 of its bytes as stored, in lowercase hex.
void recordid(std::string_view bytes, std::string& hex);
