#include "records/pack.h"

#include <algorithm>
#include <vector>

namespace records {

namespace {
// Large enough that a pack of a big file takes few system calls, small
// enough to keep the memory of one block modest (1.7 MB of 678-byte records).
constexpr uint64_t kBlockRecords = 2560;
}  // namespace

uint64_t PackRecords(host::RecordFile& file, const RecordTest& done, const RecordMark& mark_done) {
  host::FileLock lock(file.file());
  const size_t size = file.record_size();
  const uint64_t count = file.Count();

  std::vector<uint8_t> block;
  std::vector<uint8_t> kept;
  uint64_t write_at = 0;  // next position for a kept record; never passes read_at
  for (uint64_t read_at = 0; read_at < count; read_at += kBlockRecords) {
    const uint64_t n = std::min(kBlockRecords, count - read_at);
    block.resize(n * size);
    file.file().ReadAt(read_at * size, block);

    kept.clear();
    bool moved = false;
    for (uint64_t j = 0; j < n; ++j) {
      std::span<const uint8_t> record(block.data() + j * size, size);
      if (done(record)) continue;
      if (write_at + kept.size() / size != read_at + j) moved = true;
      kept.insert(kept.end(), record.begin(), record.end());
    }
    const uint64_t kept_count = kept.size() / size;
    if (!moved) {  // everything so far is in place
      write_at += kept_count;
      continue;
    }
    // Old places of this block's moved records beyond what the kept records'
    // write covers, marked done in memory first, so that nothing runs
    // between the two writes.
    const uint64_t covered_to = write_at + kept_count;
    const uint64_t from = std::max(covered_to, read_at);
    bool marked = false;
    if (mark_done) {
      for (uint64_t p = from; p < read_at + n; ++p) {
        std::span<uint8_t> record(block.data() + (p - read_at) * size, size);
        if (!done(record)) {
          mark_done(record);
          marked = true;
        }
      }
    }
    if (kept_count > 0) file.file().WriteAt(write_at * size, kept);
    if (marked) {
      std::span<const uint8_t> tail(block.data() + (from - read_at) * size, (read_at + n - from) * size);
      file.file().WriteAt(from * size, tail);
    }
    write_at = covered_to;
  }

  if (write_at == count) return 0;
  file.file().Sync();
  file.TruncateTo(write_at);
  return count - write_at;
}

}  // namespace records
