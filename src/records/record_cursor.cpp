#include "records/record_cursor.h"

#include <algorithm>

namespace records {

RecordCursor::RecordCursor(const host::RecordFile& file, uint64_t first) : file_(file), next_(first) {}

std::optional<std::span<const uint8_t>> RecordCursor::Next() {
  const size_t size = file_.record_size();
  if (next_ < block_first_ || next_ >= block_first_ + block_count_) {
    // Shared lock: a pack on another node must not cut the file between
    // finding its end and reading up to it.
    host::SharedFileLock lock(file_.file());
    uint64_t count = file_.Count();
    if (next_ >= count) return std::nullopt;
    block_first_ = next_;
    const uint64_t block_records = std::max<uint64_t>(1, kBlockBytes / size);
    block_count_ = std::min(block_records, count - next_);
    block_.resize(block_count_ * size);
    file_.file().ReadAt(block_first_ * size, block_);
  }
  std::span<const uint8_t> record(block_.data() + (next_ - block_first_) * size, size);
  ++next_;
  return record;
}

}  // namespace records
