// Moving a file whose record is stored into the folder for what is done.
#pragma once

#include <string>
#include <string_view>

// Moves the file at path to the folder done under rel, its path relative to
// where it was found, making the folders between as needed. A file of the
// same name already there is never replaced: when it holds the same bytes
// (a move that stopped half way) the file at path is removed, otherwise the
// move fails. Across file systems the move is a copy, flushed to disk, then
// the removal. Returns false with a message in err (without the program's
// name or a line end) when the file stays where it was.
bool movedone(const std::string& path, std::string_view rel, const std::string& done, std::string& err);
