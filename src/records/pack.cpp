#include "records/pack.h"

#include <algorithm>
#include <vector>

#include "host/copy_back.h"

namespace records {

namespace {

// Large enough that a pack of a big file takes few system calls, small
// enough to keep the memory of one block modest (1.7 MB of 678-byte records).
constexpr uint64_t kBlockRecords = 2560;

// ForEachBlock: the first count records, a block at a time.
template <typename Visit>
bool ForEachBlock(const host::RecordFile& file, uint64_t count, std::vector<uint8_t>& block, Visit visit) {
  const size_t size = file.record_size();
  for (uint64_t at = 0; at < count; at += kBlockRecords) {
    const uint64_t n = std::min(kBlockRecords, count - at);
    block.resize(n * size);
    file.file().ReadAt(at * size, block);
    if (!visit(n)) return false;
  }
  return true;
}

}  // namespace

uint64_t PackRecords(host::RecordFile& file, const RecordTest& done) {
  // Taking the lock finishes a pack that a stop left half done.
  host::FileLock lock(file.file());
  const size_t size = file.record_size();
  const uint64_t count = file.Count();
  std::vector<uint8_t> block;
  const bool none_done = ForEachBlock(file, count, block, [&](uint64_t n) {
    for (uint64_t j = 0; j < n; ++j)
      if (done(std::span<const uint8_t>(block.data() + j * size, size))) return false;
    return true;
  });
  if (none_done) return 0;

  host::CopyBackWriter copy(file.file(), size, count);
  std::vector<uint8_t> kept;
  ForEachBlock(file, count, block, [&](uint64_t n) {
    kept.clear();
    for (uint64_t j = 0; j < n; ++j) {
      std::span<const uint8_t> record(block.data() + j * size, size);
      if (!done(record)) kept.insert(kept.end(), record.begin(), record.end());
    }
    copy.Add(kept);
    return true;
  });
  copy.Commit();
  host::FinishCopyBack(file.file(), size);
  return count - copy.kept();
}

}  // namespace records
