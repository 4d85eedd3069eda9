/*
 * Appends console texts to the activity log, one locked write per line. Write asks Current for a
 * handle that still matches the name on disk, then places the line at the size read under the
 * lock. Without a path, clock or handle the line is dropped.
 */
#include "interbbs/processor_log.h"

#include <span>

#include "host/exit.h"
#include "host/path.h"
#include "records/activity_log.h"

namespace interbbs {

host::BinaryFile* ProcessorLog::Current(bool* created) {
  *created = false;
  if (file_) {
    if (const std::optional<host::FileIdentity> at = host::IdentityAt(linux_path_); at && host::SameFile(*at, identity_))
      return &*file_;
  }
  file_.reset();
  auto file = host::BinaryFile::TryOpenOrCreate(path_, created);
  if (!file) return nullptr;
  const std::optional<host::FileIdentity> identity = file->Identity();
  // file_ is still empty here, so the next line tries the open again.
  if (!identity) return nullptr;
  linux_path_ = host::HostPath(path_);
  identity_ = *identity;
  file_ = std::move(file);
  return &*file_;
}

void ProcessorLog::Write(std::string_view text) {
  if (path_.empty() || !clock_) return;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const host::DateTime now = clock_->Now();
  try {
    bool created = false;
    host::BinaryFile* file = Current(&created);
    if (!file) return;
    host::FileLock lock(*file);
    std::string bytes;
    // Size is tested under the lock, since another process may have written to the new file first;
    // a header would then land mid-log.
    if (created && file->Size() == 0) bytes = records::LogCreationHeader(now);
    bytes += records::LogLineStart(now) + " - " + std::string(text) + "\r\n";
    (void)file->TryWriteAt(file->Size(), std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  } catch (const host::ProgramExit&) {
    // A lock or size that fails has been reported; the run goes on.
  }
}

}  // namespace interbbs
