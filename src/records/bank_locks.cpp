/*
 * Turns a path into an open file handle owned by the caller.
 */
#include "records/bank_locks.h"

#include <optional>

#include "host/exit.h"

namespace records {

host::BinaryFile OpenLockFile(std::string_view dos_path) {
  int error = 0;
  std::optional<host::BinaryFile> file = host::BinaryFile::TryOpenOrCreate(dos_path, nullptr, &error);
  // This call must not return: the dereference below needs a file.
  if (!file) host::IoErrorStop("create", dos_path, error);
  return std::move(*file);
}

}  // namespace records
