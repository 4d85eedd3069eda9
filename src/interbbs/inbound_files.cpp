/*
 * Reads record files of exactly one record and clears the inbound of files that are handled,
 * damaged or badly named. Open sets the two forms of the directory, one for messages and one for
 * file access, and must come before the other members of InboundFiles. A read passes through size
 * check, byte read and fault check before anything is decoded. The .BAD moves never overwrite: a
 * target found taken only leads to the next number.
 */
#include "interbbs/inbound_files.h"

#include <cerrno>

#include "host/file.h"
#include "host/path.h"

namespace interbbs {

namespace {

// Cuts at the first dot, so "12.A.B" gives "12"; a name without a dot is returned whole.
std::string StemOf(const std::string& name) { return name.substr(0, name.find('.')); }

RecordRead CheckRecord(RecordRead read, const host::BinaryFile& file, uint64_t size) {
  if (size != kTransactionRecordSize) {
    // Never read a file of the wrong size, however large it claims to be.
    read.fault = "size is " + std::to_string(size) + " bytes, not " + std::to_string(kTransactionRecordSize);
    return read;
  }
  if (!file.TryReadAt(0, read.bytes).Ok()) {
    read.fault = "it cannot be read whole";
    return read;
  }
  // Decoding waits for a clean fault check, so record keeps its default value whenever fault is
  // set.
  read.fault = InboundFault(read.bytes);
  if (!read.fault) read.record = TransactionRecord::Decode(read.bytes);
  return read;
}

}  // namespace

RecordRead ReadRecordAt(const std::string& linux_path) {
  RecordRead read;
  const std::optional<host::BinaryFile> file = host::BinaryFile::TryOpenAt(linux_path, host::Access::ReadOnly);
  const std::optional<uint64_t> size = file ? file->RegularFileSize() : std::nullopt;
  // A file that cannot be opened and one without a regular file's size look the same to the
  // caller: opened stays false and no fault is given.
  if (!size) return read;
  read.opened = true;
  return CheckRecord(std::move(read), *file, *size);
}

RecordRead ReadRecordFile(const std::string& dos_path) { return ReadRecordAt(host::HostPath(dos_path)); }

bool HostileName(const std::string& name) {
  // The ".." test matches anywhere in the name, so "A..B" is refused as well.
  return name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
         name.find("..") != std::string::npos || name.find(':') != std::string::npos;
}

void InboundFiles::Open(const std::string& inbound_dir) {
  inbound_ = host::AppendSeparator(inbound_dir);
  // An empty inbound means the current directory. The "./" also keeps the string from being empty,
  // which back() on the next line needs.
  inbound_host_ = inbound_dir.empty() ? std::string("./") : host::HostPath(inbound_dir);
  if (inbound_host_.back() != '/') inbound_host_ += '/';
}

// The numbers are taken in turn for the run: one found taken is passed
// over once, so a flood of such names costs a rename each, not a search
// from 0 each.
void InboundFiles::Refuse(const std::string& name) {
  for (; next_bad_ < kPacketNames; ++next_bad_) {
    const std::string bad = std::to_string(next_bad_) + ".BAD";
    const host::FileResult moved = host::MoveNoReplace(Path(name), Path(bad));
    if (moved.IsTargetExists()) continue;
    if (moved.Ok()) {
      ++next_bad_;
      run_.Say(Dotted("File " + name + " has a name that is no plain file name. Renamed to " + bad + " in the inbound"));
    } else {
      run_.Say(Dotted("File " + name + " has a name that is no plain file name, and could not be renamed"));
    }
    // After a failure other than a taken target, next_bad_ is not advanced, so the next refused
    // file tries this number again.
    return;
  }
  run_.Say(Dotted("File " + name + " has a name that is no plain file name, and every .BAD name of the inbound is taken"));
}

// Nothing is returned in two cases that differ on disk: an unreadable file stays where it is,
// while a damaged one is moved away.
std::optional<RecordRead> InboundFiles::Read(const std::string& name) {
  RecordRead read = ReadRecordAt(Path(name));
  if (!read.opened) {
    run_.Say(Dotted(name + " can't be read"));
    return std::nullopt;
  }
  if (read.fault) {
    run_.Say(" " + records::DotText + " File " + name + " is damaged (" + *read.fault + "). Renamed to .BAD " + records::DotText + " ");
    MoveToBad(name, StemOf(name));
    return std::nullopt;
  }
  return read;
}

void InboundFiles::MoveToBad(const std::string& name, const std::string& stem) {
  for (uint32_t tries = 0; tries < kPacketNames; ++tries) {
    std::optional<std::string> bad = home_.Free(stem, ".BAD");
    if (!bad) break;
    const host::FileResult moved = host::MoveNoReplace(Path(name), home_.Path(*bad));
    // Marking the name before looking at the result is what lets the loop advance: if the target
    // exists, the next call to Free has to choose another name.
    home_.TakenNow(*bad);
    if (moved.IsTargetExists()) continue;
    if (moved.Ok()) {
      run_.log.Write(name + " moved to " + *bad);
      return;
    }
    break;
  }
  run_.Say(Dotted(name + " could not be renamed to .BAD, it stays in place"));
}

bool InboundFiles::Remove(const std::string& name) {
  // A file that is already missing counts as removed, so the caller can treat it as finished.
  if (const host::FileResult removed = host::RemoveFileAt(Path(name)); removed.Ok() || removed.ErrorNumber() == ENOENT)
    return true;
  run_.Say(Dotted("File " + name + " can't be removed from " + inbound_));
  return false;
}

}  // namespace interbbs
