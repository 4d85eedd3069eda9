#pragma once
// The journal file's bytes: the steps of a unit, encoded and decoded. Kept
// apart from applying them (records/journal.h) so that a journal read from
// the disk, damaged or not, is checked by this alone.
//
// Journal file layout (little-endian):
//   OFFSET SIZE DESCRIPTION
//        0    8 "TOLVJNL1"
//        8    4 number of steps
//       12    . steps, each:
//                1 kind (1 set, 2 append, 3 create, 4 delete)
//                1 lock_file (0 or 1)
//                2 path length, then the path (absolute Linux path)
//                8 set: byte offset; append: record number it was to get
//                4 before-image length, then its bytes (set only)
//                4 bytes length, then the bytes
//   end-4     4 CRC-32 (name hash) of everything before it

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace records {

enum class JournalStepKind : uint8_t { SetRecord = 1, AppendRecord = 2, CreateFile = 3, DeleteFile = 4 };

struct JournalStep {
  JournalStepKind kind = JournalStepKind::SetRecord;
  bool lock_file = false;
  std::string path;        // absolute Linux path
  uint64_t position = 0;   // SetRecord: byte offset; AppendRecord: record number
  std::vector<uint8_t> before;
  std::vector<uint8_t> bytes;
  friend bool operator==(const JournalStep&, const JournalStep&) = default;
};

// A journal never holds more than a few records and files; anything far
// larger is damage, and is never allocated.
inline constexpr uint32_t kMaxJournalSteps = 4096;
inline constexpr uint32_t kMaxJournalBlock = 1u << 24;
// kMaxJournalSize: the largest file that can hold a journal worth reading.
inline constexpr uint64_t kMaxJournalSize = uint64_t{kMaxJournalBlock} * 4;

// EncodeJournal: the whole journal file of these steps.
std::vector<uint8_t> EncodeJournal(std::span<const JournalStep> steps);

// DecodeJournal: the steps of a whole journal file; nothing when the bytes
// are anything else (cut short, a byte changed, a kind or path that no
// journal holds, bytes left over).
std::optional<std::vector<JournalStep>> DecodeJournal(std::span<const uint8_t> bytes);

// JournalChecksum: the CRC-32 that ends a journal, over all bytes before it.
uint32_t JournalChecksum(std::span<const uint8_t> body);

}  // namespace records
