#include "host/copy_back.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <vector>

#include "host/exit.h"
#include "host/path.h"

namespace host {

namespace {

constexpr std::array<uint8_t, 7> kMagic = {'T', 'O', 'L', 'V', 'C', 'P', 'Y'};
constexpr std::array<uint8_t, 7> kEarlierMagic = {'T', 'O', 'L', 'V', 'P', 'A', 'K'};
constexpr size_t kHeaderSize = 32;
constexpr size_t kEarlierHeaderSize = 16;
constexpr size_t kStateOffset = 7;
constexpr uint8_t kCommitted = 'C';
constexpr uint8_t kLaidOver = 'D';
// About 1.7 MB of the largest records a block: few system calls, modest memory.
constexpr uint64_t kBlockBytes = uint64_t{1} << 21;

uint64_t Little(std::span<const uint8_t> bytes) {
  uint64_t v = 0;
  for (size_t i = 0; i < bytes.size(); ++i) v |= uint64_t{bytes[i]} << (8 * i);
  return v;
}

void PutLittle(std::span<uint8_t> out, uint64_t v) {
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Counts: the copy's header fields (kept and made_from) at offset 8.
std::array<uint8_t, 16> Counts(uint64_t made_from, uint64_t kept) {
  std::array<uint8_t, 16> bytes{};
  PutLittle(std::span<uint8_t>(bytes).first(8), made_from);
  PutLittle(std::span<uint8_t>(bytes).last(8), kept);
  return bytes;
}

struct LeftCopy {
  BinaryFile file;
  bool earlier = false;  // the earlier layout: no kept count, no record size
  uint8_t state = 0;
  uint64_t made_from = 0;
  uint64_t kept = 0;
  uint64_t records_at = 0;
};

// OpenLeftCopy: the copy when there is a whole one; *there tells whether
// there is any file at all.
std::optional<LeftCopy> OpenLeftCopy(const std::string& path, size_t record_size, bool* there) {
  int error = 0;
  auto opened = BinaryFile::TryOpen(path, Access::ReadWrite, &error);
  *there = opened.has_value() || error != ENOENT;
  if (!opened) {
    if (error != ENOENT) IoErrorStop("open", path, error);
    return std::nullopt;
  }
  LeftCopy copy;
  copy.file = std::move(*opened);
  const uint64_t size = copy.file.Size();
  if (size < kEarlierHeaderSize) return std::nullopt;
  std::array<uint8_t, kHeaderSize> header{};
  copy.file.ReadAt(0, std::span<uint8_t>(header).first(std::min<uint64_t>(size, kHeaderSize)));
  copy.state = header[kStateOffset];
  copy.made_from = Little(std::span<const uint8_t>(header).subspan(8, 8));
  if (std::equal(kEarlierMagic.begin(), kEarlierMagic.end(), header.begin())) {
    if ((size - kEarlierHeaderSize) % record_size != 0) return std::nullopt;
    copy.earlier = true;
    copy.records_at = kEarlierHeaderSize;
    copy.kept = (size - kEarlierHeaderSize) / record_size;
  } else {
    if (size < kHeaderSize || !std::equal(kMagic.begin(), kMagic.end(), header.begin())) return std::nullopt;
    if (Little(std::span<const uint8_t>(header).subspan(24, 4)) != record_size) return std::nullopt;
    copy.records_at = kHeaderSize;
    copy.kept = Little(std::span<const uint8_t>(header).subspan(16, 8));
    if (copy.kept > (size - kHeaderSize) / record_size) return std::nullopt;
  }
  if (copy.kept > copy.made_from) return std::nullopt;
  if (copy.state != kCommitted && copy.state != kLaidOver) return std::nullopt;
  return copy;
}

// Move: count records of size bytes from one file to another, in blocks.
void Move(const BinaryFile& from, uint64_t from_offset, BinaryFile& to, uint64_t to_offset, uint64_t count,
          size_t size) {
  const uint64_t block_records = std::max<uint64_t>(1, kBlockBytes / size);
  std::vector<uint8_t> block;
  for (uint64_t at = 0; at < count; at += block_records) {
    const uint64_t n = std::min(block_records, count - at);
    block.resize(n * size);
    from.ReadAt(from_offset + at * size, block);
    to.WriteAt(to_offset + at * size, block);
  }
}

// TakeInAppended: records appended to the file after the copy was made are
// added to the copy, and its counts moved on in one write, before it is
// laid over: the file's records from made_from on are untouched until then.
void TakeInAppended(BinaryFile& file, LeftCopy& copy, size_t size) {
  const uint64_t count = file.Size() / size;
  if (copy.earlier || count <= copy.made_from) return;
  const uint64_t added = count - copy.made_from;
  Move(file, copy.made_from * size, copy.file, copy.records_at + copy.kept * size, added, size);
  copy.file.Sync();
  copy.made_from = count;
  copy.kept += added;
  copy.file.WriteAt(8, Counts(copy.made_from, copy.kept));
  copy.file.Sync();
}

}  // namespace

std::string CopyBackPath(const std::string& linux_path) { return linux_path + ".pack"; }

CopyBackWriter::CopyBackWriter(const BinaryFile& file, size_t record_size, uint64_t made_from)
    : path_(CopyBackPath(file.path())),
      temporary_(path_ + "~"),
      record_size_(record_size),
      made_from_(made_from) {
  int error = 0;
  std::optional<BinaryFile> made = BinaryFile::TryCreate(temporary_, &error);
  if (!made) IoErrorStop("create", temporary_, error);
  copy_ = std::move(*made);
  std::array<uint8_t, kHeaderSize> header{};
  std::copy(kMagic.begin(), kMagic.end(), header.begin());
  header[kStateOffset] = kCommitted;
  PutLittle(std::span<uint8_t>(header).subspan(8, 8), made_from);
  PutLittle(std::span<uint8_t>(header).subspan(24, 4), record_size);
  copy_.WriteAt(0, header);
}

void CopyBackWriter::Add(std::span<const uint8_t> records) {
  copy_.WriteAt(kHeaderSize + kept_ * record_size_, records);
  kept_ += records.size() / record_size_;
}

void CopyBackWriter::Commit() {
  copy_.WriteAt(8, Counts(made_from_, kept_));
  copy_.Sync();
  copy_.Close();
  if (const FileResult moved = RenameNoReplace(temporary_, path_); !moved.Ok())
    IoErrorStop("rename", temporary_, moved.ErrorNumber());
}

bool FinishCopyBack(const BinaryFile& locked, size_t size) {
  const std::string path = CopyBackPath(locked.path());
  // A temporary copy is one that was never committed: nothing.
  unlink((path + "~").c_str());
  bool there = false;
  std::optional<LeftCopy> copy = OpenLeftCopy(path, size, &there);
  if (!there) return false;
  // The same open file as the caller's, and so under its lock.
  const int fd = dup(locked.fd());
  if (fd < 0) IoErrorStop("open", locked.name(), errno);
  BinaryFile file = BinaryFile::Adopt(fd, locked.name());
  if (copy && copy->state == kCommitted) {
    TakeInAppended(file, *copy, size);
    const uint64_t count = file.Size() / size;
    Move(copy->file, copy->records_at, file, 0, copy->kept, size);
    // The earlier layout cannot tell appended records from the old places.
    if (!copy->earlier || count == copy->made_from) file.Truncate(copy->kept * size);
    file.Sync();
    const uint8_t state = kLaidOver;
    copy->file.WriteAt(kStateOffset, std::span<const uint8_t>(&state, 1));
    copy->file.Sync();
  }
  if (copy) copy->file.Close();
  if (unlink(path.c_str()) != 0 && errno != ENOENT) IoErrorStop("remove", path, errno);
  return true;
}

}  // namespace host
