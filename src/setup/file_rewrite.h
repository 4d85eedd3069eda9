#pragma once
// RewriteFile: replaces a whole file so that an interruption at any moment
// leaves either the old contents or the new ones, never a truncated file:
// the bytes go to a new file in the same directory, which is synced and
// then renamed over the old one (keeping its mode and owner; the directory
// is synced too). A failure ends the program with the error report.

#include <cstdint>
#include <span>
#include <string_view>

namespace setup {

void RewriteFile(std::string_view dos_path, std::span<const uint8_t> bytes);

}  // namespace setup
