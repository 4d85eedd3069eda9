#include "setup/file_rewrite.h"

#include <cerrno>
#include <string>

#include "host/exit.h"
#include "host/file.h"
#include "host/path.h"

namespace setup {

namespace {

// The directory part of a DOS path ("" for the current directory).
std::string DirectoryOf(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i)
    if (host::IsSeparator(path[i - 1])) return std::string(path.substr(0, i));
  return {};
}

}  // namespace

void RewriteFile(std::string_view dos_path, std::span<const uint8_t> bytes) {
  std::string temporary;
  int fd = host::MakeUniqueFile(DirectoryOf(dos_path), ".setdesk-", &temporary);
  if (fd < 0) host::IoErrorStop("create", dos_path, errno);
  {
    host::BinaryFile file = host::BinaryFile::Adopt(fd, temporary);
    try {
      if (!bytes.empty()) file.WriteAt(0, bytes);
      file.Sync();
      file.Close();
    } catch (...) {
      host::RemoveFile(temporary);
      throw;
    }
  }
  if (int error = host::ReplaceFile(temporary, dos_path); error != 0) {
    host::RemoveFile(temporary);
    host::IoErrorStop("rename", dos_path, error);
  }
}

}  // namespace setup
