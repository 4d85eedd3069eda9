#pragma once
// AccountSort: the user file's order after a sort, as a pure function over
// the whole file's bytes: the live accounts by surname and then first name
// (equal keys in their old order), accounts marked for deletion removed.
// Records are carried byte for byte.

#include <cstdint>
#include <span>
#include <vector>

namespace setup {

// SortedAccountBytes: the sorted file. A partial record at the end is not
// an account and is not carried.
std::vector<uint8_t> SortedAccountBytes(std::span<const uint8_t> file_bytes);

// SortUserFile: sorts "Tolvane.Dat" (or the named file) through a new file
// renamed over the old one once it is complete and synced.
void SortUserFile(const char* dos_path);

}  // namespace setup
