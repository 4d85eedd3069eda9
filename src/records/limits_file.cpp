/*
 * Loads, stores and looks up the limits table on disk. ReadLimitsFile does the reading for both
 * other readers and reports a missing or short file as a state, leaving the reaction to them.
 * LoadLimitsTable stops on either; LookUpLimits stops on a short file but falls back on the
 * caller's table when the file is missing.
 */
#include "records/limits_file.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "host/exit.h"
#include "host/file.h"

namespace records {

LimitsLoad ReadLimitsFile(std::string_view path) {
  LimitsLoad load;
  int error = 0;
  auto file = host::BinaryFile::TryOpen(path, host::Access::ReadOnly, &error);
  if (!file) {
    if (error == ENOENT || error == ENOTDIR) return load;
    host::IoErrorStop("open", path, error);
  }
  const uint64_t size = file->Size();
  // Division drops a partial last entry: 1000 bytes give 9 entries, and 2000 bytes give 19, capped
  // at 14.
  load.entries_in_file = std::min<uint64_t>(size / LimitsEntry::kSize, kLimitsEntryCount);
  std::vector<uint8_t> bytes(load.entries_in_file * LimitsEntry::kSize);
  file->ReadAt(0, bytes);
  for (uint64_t i = 0; i < load.entries_in_file; ++i)
    load.table[i] = LimitsEntry::Decode(std::span<const uint8_t>(bytes).subspan(i * LimitsEntry::kSize,
                                                                                LimitsEntry::kSize));
  load.state = load.entries_in_file == kLimitsEntryCount ? LimitsFileState::kLoaded : LimitsFileState::kTooShort;
  return load;
}

LimitsTable LoadLimitsTable(std::string_view path) {
  LimitsLoad load = ReadLimitsFile(path);
  if (load.state == LimitsFileState::kMissing) host::IoErrorStop("open", path, ENOENT);
  if (load.state == LimitsFileState::kTooShort) host::IoErrorStop("read", path, EIO);
  return load.table;
}

void WriteLimitsTable(std::string_view path, const LimitsTable& table) {
  bool created = false;
  int error = 0;
  auto file = host::BinaryFile::TryOpenOrCreate(path, &created, &error);
  if (!file) host::IoErrorStop("open", path, error);
  auto bytes = EncodeLimitsTable(table);
  // Declared after file, so it is destroyed first, while the file is still open.
  host::FileLock lock(*file);
  file->WriteAt(0, bytes);
}

LimitsLookup LookUpLimits(std::string_view path, uint16_t level, LimitsTable& table) {
  LimitsLookup lookup;
  LimitsLoad load = ReadLimitsFile(path);
  if (load.state == LimitsFileState::kMissing) {
    lookup.file_missing = true;
  } else {
    if (load.state == LimitsFileState::kTooShort) host::IoErrorStop("read", path, EIO);
    // Replaced only by a whole table, so the caller's copy remains usable if the file is gone at a
    // later lookup.
    table = load.table;
  }
  lookup.limits = ChooseSessionLimits(table, level);
  return lookup;
}

}  // namespace records
