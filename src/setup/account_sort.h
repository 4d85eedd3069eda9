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

#include <string>
#include <string_view>

#include "host/file_result.h"

namespace setup {

// SortAccountsInPlace: reorders the records of file_bytes so that the
// sorted live accounts stand first; returns their number. What follows
// them is left over. A partial record at the end is not an account.
size_t SortAccountsInPlace(std::span<uint8_t> file_bytes);

// SortedAccountBytes: the sorted file, as a new buffer.
std::vector<uint8_t> SortedAccountBytes(std::span<const uint8_t> file_bytes);

// SortUserFile: one try at sorting the user file in place. The sort
// renumbers the accounts, and a door relies on its account's number for its
// whole run, so it takes, in this order and without waiting, the pass's
// byte of the lock file (no maintenance pass runs), the doors' byte
// exclusively (no door runs) and the user file's own lock (no unit of
// farlink's is under way); when one is held elsewhere it lets go of what it
// holds and says which. Never waiting while it holds one, it can never
// deadlock with a door or farlink, which wait for those locks.
//
// The sorted file is written beside the file and synced, then laid over it
// in place as a copy-back (host/copy_back.h): a stop at any step leaves a
// file that whoever next takes its lock finishes sorting before reading a
// record. Programs that hold the file open keep a file that is the one at
// the path.
enum class SortStatus {
  kSorted,
  kMaintenanceRunning,  // the pass's byte is held
  kCallersInBank,       // a door holds the doors' byte
  kUserFileBusy,        // another program holds the user file's lock
  kOpenFailed,          // the user file or the lock file: failure tells why
};
struct SortOutcome {
  SortStatus status = SortStatus::kSorted;
  host::FileResult failure;  // kOpenFailed: the open, on the file as it is on disk
};
[[nodiscard]] SortOutcome SortUserFile(std::string_view user_dos_path, std::string_view lock_dos_path);

}  // namespace setup
