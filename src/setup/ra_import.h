#pragma once
// RaImport: the four texts a new configuration takes from RemoteAccess's
// Config.Ra. Only a file of exactly 6331 bytes is read; anything else is
// not RemoteAccess 2.0x's and is ignored without a message.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace setup {

inline constexpr size_t kConfigRaSize = 6331;

struct RaTexts {
  std::string external_chat;  // offset 2822, at most 70
  std::string bbs_name;       // offset 1258, at most 60
  std::string sysop_name;     // offset 1374, at most 60
  std::string message_path;   // offset 995, at most 60
};

// ParseConfigRa: the four counted strings, cut to their limits; nothing
// when the bytes are not exactly one Config.Ra record.
std::optional<RaTexts> ParseConfigRa(std::span<const uint8_t> bytes);

// ConfigRaPath: the RA directory with a separator appended when missing,
// then "Config.Ra"; empty when RA is empty.
std::string ConfigRaPath(std::string_view ra_directory);

// ReadConfigRa: reads RA's Config.Ra when RA is set and the file exists
// with exactly 6331 bytes.
std::optional<RaTexts> ReadConfigRa();

}  // namespace setup
