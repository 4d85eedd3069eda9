#include "records/pack.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/exit.h"
#include "host/path.h"

namespace records {

namespace {

// Large enough that a pack of a big file takes few system calls, small
// enough to keep the memory of one block modest (1.7 MB of 678-byte records).
constexpr uint64_t kBlockRecords = 2560;

// The copy's layout (little-endian):
//   OFFSET SIZE DESCRIPTION
//        0    7 "TOLVPAK"
//        7    1 state: 'C' committed, 'D' copied over the file
//        8    8 the file's record count when the copy was made
//       16    . the kept records, in order
constexpr std::array<uint8_t, 7> kMagic = {'T', 'O', 'L', 'V', 'P', 'A', 'K'};
constexpr size_t kHeaderSize = 16;
constexpr size_t kStateOffset = 7;
constexpr uint8_t kCommitted = 'C';
constexpr uint8_t kCopied = 'D';

std::string CopyPath(const host::RecordFile& file) { return file.name() + ".pack"; }
std::string TemporaryCopyPath(const host::RecordFile& file) { return file.name() + ".pack~"; }

struct Copy {
  host::BinaryFile file;
  uint8_t state = 0;
  uint64_t made_from = 0;  // the record count the copy was made from
  uint64_t kept = 0;       // records in the copy
};

// OpenCopy: a copy left beside the file, when there is a whole one.
std::optional<Copy> OpenCopy(const host::RecordFile& file) {
  auto opened = host::BinaryFile::TryOpen(CopyPath(file), host::Access::ReadWrite);
  if (!opened) return std::nullopt;
  Copy copy;
  copy.file = std::move(*opened);
  const uint64_t size = copy.file.Size();
  std::array<uint8_t, kHeaderSize> header{};
  if (size < kHeaderSize || (size - kHeaderSize) % file.record_size() != 0) return std::nullopt;
  copy.file.ReadAt(0, header);
  if (!std::equal(kMagic.begin(), kMagic.end(), header.begin())) return std::nullopt;
  copy.state = header[kStateOffset];
  for (std::size_t i = 0; i < 8; ++i) copy.made_from |= uint64_t{header[8 + i]} << (8 * i);
  copy.kept = (size - kHeaderSize) / file.record_size();
  if (copy.kept > copy.made_from) return std::nullopt;
  return copy;
}

// CopyOver: the copy's records over the front of the file, then the old
// places behind them, up to the count the copy was made from, marked done;
// the file synced.
void CopyOver(host::RecordFile& file, Copy& copy, const RecordMark& mark_done) {
  const size_t size = file.record_size();
  std::vector<uint8_t> block;
  for (uint64_t at = 0; at < copy.kept; at += kBlockRecords) {
    const uint64_t n = std::min(kBlockRecords, copy.kept - at);
    block.resize(n * size);
    copy.file.ReadAt(kHeaderSize + at * size, block);
    file.file().WriteAt(at * size, block);
  }
  if (mark_done) {
    const uint64_t end = std::min(copy.made_from, file.Count());
    for (uint64_t at = copy.kept; at < end; at += kBlockRecords) {
      const uint64_t n = std::min(kBlockRecords, end - at);
      block.resize(n * size);
      file.file().ReadAt(at * size, block);
      for (uint64_t j = 0; j < n; ++j) mark_done(std::span<uint8_t>(block.data() + j * size, size));
      file.file().WriteAt(at * size, block);
    }
  }
  file.file().Sync();
}

void MarkCopied(Copy& copy) {
  const uint8_t state = kCopied;
  copy.file.WriteAt(kStateOffset, std::span<const uint8_t>(&state, 1));
  copy.file.Sync();
  copy.state = kCopied;
}

// FinishLeftCopy: the work of a pack that was stopped, done before anything
// else is read.
void FinishLeftCopy(host::RecordFile& file, const RecordMark& mark_done) {
  const std::string temporary = TemporaryCopyPath(file);
  if (host::FileExists(temporary)) host::RemoveFile(temporary);  // never committed
  std::optional<Copy> copy = OpenCopy(file);
  if (copy && copy->state == kCommitted) {
    CopyOver(file, *copy, mark_done);
    MarkCopied(*copy);
  }
  if (host::FileExists(CopyPath(file))) {
    if (copy) copy->file.Close();
    host::RemoveFile(CopyPath(file));
  }
}

// MakeCopy: the kept records of the first `count` into a committed copy.
Copy MakeCopy(host::RecordFile& file, uint64_t count, const RecordTest& done) {
  const size_t size = file.record_size();
  const std::string temporary = TemporaryCopyPath(file);
  int error = 0;
  std::optional<host::BinaryFile> made = host::BinaryFile::TryCreate(temporary, &error);
  if (!made) host::IoErrorStop("create", temporary, error);
  Copy copy;
  copy.file = std::move(*made);
  copy.made_from = count;
  std::vector<uint8_t> bytes(kMagic.begin(), kMagic.end());
  bytes.push_back(kCommitted);
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(count >> (8 * i)));
  uint64_t written = 0;
  std::vector<uint8_t> block;
  for (uint64_t at = 0; at < count; at += kBlockRecords) {
    const uint64_t n = std::min(kBlockRecords, count - at);
    block.resize(n * size);
    file.file().ReadAt(at * size, block);
    for (uint64_t j = 0; j < n; ++j) {
      std::span<const uint8_t> record(block.data() + j * size, size);
      if (!done(record)) {
        bytes.insert(bytes.end(), record.begin(), record.end());
        ++copy.kept;
      }
    }
    copy.file.WriteAt(written, bytes);
    written += bytes.size();
    bytes.clear();
  }
  copy.file.Sync();
  if (const host::FileResult moved = host::RenameNoReplace(temporary, CopyPath(file)); !moved.Ok())
    host::IoErrorStop("rename", temporary, moved.ErrorNumber());
  copy.state = kCommitted;
  return copy;
}

// AnyDone: whether the first `count` records hold one to remove.
bool AnyDone(const host::RecordFile& file, uint64_t count, const RecordTest& done) {
  const size_t size = file.record_size();
  std::vector<uint8_t> block;
  for (uint64_t at = 0; at < count; at += kBlockRecords) {
    const uint64_t n = std::min(kBlockRecords, count - at);
    block.resize(n * size);
    file.file().ReadAt(at * size, block);
    for (uint64_t j = 0; j < n; ++j)
      if (done(std::span<const uint8_t>(block.data() + j * size, size))) return true;
  }
  return false;
}

}  // namespace

uint64_t PackRecords(host::RecordFile& file, const RecordTest& done, const RecordMark& mark_done) {
  host::FileLock lock(file.file());
  FinishLeftCopy(file, mark_done);
  const uint64_t count = file.Count();
  if (!AnyDone(file, count, done)) return 0;

  Copy copy = MakeCopy(file, count, done);
  CopyOver(file, copy, mark_done);
  MarkCopied(copy);
  file.TruncateTo(copy.kept);
  file.file().Sync();
  copy.file.Close();
  host::RemoveFile(CopyPath(file));
  return count - copy.kept;
}

}  // namespace records
