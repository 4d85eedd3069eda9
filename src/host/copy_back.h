#pragma once
// Copy-back: how a record file that other programs keep open is rewritten
// (a pack that drops its done records, the account sort) without replacing
// it, as a unit that a stop at any moment cannot split.
//
// The new front of the file, its records in their new order, is written
// whole to a copy beside it ("<file>.pack"), under a temporary name
// ("<file>.pack~"), synced and renamed: the commit. Then, under the file's
// exclusive lock, the copy is laid over the front of the file, the file is
// cut to it and synced, the copy is marked laid over and removed.
//
// A copy left by a stop is finished by whoever next takes the file's lock,
// before a record is read or written (BinaryFile::Watch): writers that
// followed the stop would otherwise change records that the copy's older
// images then overwrite. Records appended after the commit by a program
// that did not finish the copy first (only an older one could) are taken
// into the copy before it is laid over, so none is lost or left twice.
// A temporary copy never committed is nothing; the next writer empties it.
//
// The copy's layout (little-endian):
//   OFFSET SIZE DESCRIPTION
//        0    7 "TOLVCPY"
//        7    1 state: 'C' committed, 'D' laid over the file
//        8    8 the file's record count the copy stands for
//       16    8 the records in the copy: the file's new front
//       24    4 the record size
//       28    4 0
//       32    . the records
// A copy of the earlier layout ("TOLVPAK", the state, the count, then the
// records from offset 16) is finished too; records appended after it stay
// behind its copies then, as they did.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/file.h"

namespace host {

// CopyBackPath: the copy of the file at a Linux path.
std::string CopyBackPath(const std::string& linux_path);

// CopyBackWriter: a copy being made, for the file whose lock the caller
// holds exclusively from the start of the copy to its finish.
class CopyBackWriter {
 public:
  // made_from: the file's record count now; the copy replaces all of them.
  CopyBackWriter(const BinaryFile& file, size_t record_size, uint64_t made_from);
  // Add: whole records, in their new order.
  void Add(std::span<const uint8_t> records);
  // Commit: the copy synced and put in place; from here the rewrite will
  // happen, by this program or the next lock holder.
  void Commit();
  uint64_t kept() const { return kept_; }

 private:
  std::string path_;
  std::string temporary_;
  BinaryFile copy_;
  size_t record_size_;
  uint64_t made_from_;
  uint64_t kept_ = 0;
};

// FinishCopyBack: lays a committed copy left beside the file over it and
// removes the copy; false when there was none. The caller holds the file's
// exclusive lock. A copy that is not whole (damage: a commit renames only a
// synced copy) is removed unused. Failures stop the program with the
// input/output error report.
bool FinishCopyBack(const BinaryFile& file, size_t record_size);

}  // namespace host
