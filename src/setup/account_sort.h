#pragma once
// AccountSort: the user file's order after a sort: the live accounts by
// surname and then first name (equal keys in their old order), accounts
// marked for deletion removed. Records are carried byte for byte.
//
// The sort works on one copy of the file's bytes: it orders an index of
// (key, record number) and then moves the records into place within that
// copy, so the sorted file goes out in one sequential write.

#include <cstdint>
#include <span>
#include <vector>

#include "host/whole_file.h"

namespace setup {

// SortAccountsInPlace: reorders the records of file_bytes so that the
// sorted live accounts stand first; returns their number. What follows
// them is left over. A partial record at the end is not an account.
size_t SortAccountsInPlace(std::span<uint8_t> file_bytes);

// SortedAccountBytes: the sorted file, as a new buffer.
std::vector<uint8_t> SortedAccountBytes(std::span<const uint8_t> file_bytes);

// SortUserFile: sorts "Tolvane.Dat" (or the named file) through a new file
// renamed over the old one once it is complete and synced, under the
// file's lock. A failure leaves the file as it was and is returned.
[[nodiscard]] host::WholeFileOutcome SortUserFile(const char* dos_path);

}  // namespace setup
