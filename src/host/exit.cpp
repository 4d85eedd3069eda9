#include "host/exit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/path.h"

namespace host {

std::string IoErrorText(std::string_view operation, std::string_view file, int error_number) {
  std::string text = "Runtime error ";
  text += std::to_string(error_number);
  text += ": ";
  text += operation;
  text += " ";
  text += file;
  text += ": ";
  text += std::strerror(error_number);
  return text;
}

void IoErrorStop(std::string_view operation, std::string_view file, int error_number) {
  // An exit code of 0 would report success; a short read has no errno.
  if (error_number == 0) error_number = EIO;
  // The file as it is on disk, not as the program spells it (the home in
  // capitals as TOLVN gives it, a drive letter): the sysop looks for it.
  std::string text = IoErrorText(operation, file.empty() ? std::string() : HostPath(file), error_number);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  throw ProgramExit(error_number & 0xFF ? error_number & 0xFF : 1);
}

void IoErrorStop(const FileResult& failed) { IoErrorStop(failed.Step(), failed.Path(), failed.ErrorNumber()); }

}  // namespace host
