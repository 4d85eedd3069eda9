#pragma once
// RecordCursor: walks a record file from a given record to its end, reading
// ahead in blocks so long walks cost few system calls. The end is found
// again at every block, so records appended meanwhile are walked too; a
// partial record at the end is never returned.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/file.h"

namespace records {

class RecordCursor {
 public:
  explicit RecordCursor(const host::RecordFile& file, uint64_t first = 0);

  // Next: the next whole record's bytes, valid until the next call, or
  // nothing at the end of the file.
  std::optional<std::span<const uint8_t>> Next();
  // index: the number of the record Next returned last.
  uint64_t index() const { return next_ - 1; }

 private:
  // About a megabyte a block: a walk of a big file costs a lock, an fstat,
  // a read and an unlock a megabyte, not a few records.
  static constexpr uint64_t kBlockBytes = uint64_t{1} << 20;
  const host::RecordFile& file_;
  uint64_t next_;          // number of the record Next returns next
  uint64_t block_first_ = 0;
  uint64_t block_count_ = 0;
  std::vector<uint8_t> block_;
};

}  // namespace records
