/*
 * Fetches four texts from another program's configuration file, located through the RA environment
 * variable. ReadConfigRa builds the path, checks the size and reads the whole record, then
 * ParseConfigRa cuts the texts out at fixed offsets. Each obstacle it tests for ends in an empty
 * optional.
 */
#include "setup/ra_import.h"

#include <algorithm>
#include <vector>

#include "host/env.h"
#include "host/file.h"
#include "host/path.h"

namespace setup {

namespace {

std::string CountedText(std::span<const uint8_t> bytes, size_t offset, size_t limit) {
  // The byte at offset holds the length and the text follows it, so a stored 200 with limit 60
  // yields 60 characters. The next line also keeps the copy inside the span.
  size_t length = std::min<size_t>(bytes[offset], limit);
  length = std::min(length, bytes.size() - offset - 1);
  return std::string(reinterpret_cast<const char*>(bytes.data() + offset + 1), length);
}

}  // namespace

std::optional<RaTexts> ParseConfigRa(std::span<const uint8_t> bytes) {
  if (bytes.size() != kConfigRaSize) return std::nullopt;
  RaTexts t;
  t.external_chat = CountedText(bytes, 2822, 70);
  t.bbs_name = CountedText(bytes, 1258, 60);
  t.sysop_name = CountedText(bytes, 1374, 60);
  t.message_path = CountedText(bytes, 995, 60);
  return t;
}

std::string ConfigRaPath(std::string_view ra_directory) {
  if (ra_directory.empty()) return {};
  return host::AppendSeparator(ra_directory) + "Config.Ra";
}

std::optional<RaTexts> ReadConfigRa() {
  auto ra = host::GetEnv("RA");
  if (!ra || ra->empty()) return std::nullopt;
  std::string path = ConfigRaPath(*ra);
  auto size = host::FileSize(path);
  if (!size || *size != kConfigRaSize) return std::nullopt;
  // A file that vanishes or cannot be read between the size test and the
  // read is treated as absent: the import is a convenience, never fatal.
  auto file = host::BinaryFile::TryOpen(path, host::Access::ReadOnly);
  if (!file) return std::nullopt;
  std::vector<uint8_t> bytes(kConfigRaSize);
  // Tested again on the open file, which may differ from the one measured by path.
  if (file->Size() != kConfigRaSize) return std::nullopt;
  file->ReadAt(0, bytes);
  return ParseConfigRa(bytes);
}

}  // namespace setup
