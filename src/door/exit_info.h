#pragma once
// ExitInformation: the BBS's exit file EXITINFO.BBS as the door uses it.
//
// The file belongs to the BBS. The door reads its first 2363 bytes as one
// record and writes the same 2363 bytes back at offset 0, so every byte it
// does not name passes through unchanged and bytes after offset 2362 are
// never touched. Fields the door names, little-endian:
//
//   OFFSET  SIZE  FIELD              TYPE
//        0     2  ExitBaudRate       16-bit unsigned (connection speed)
//      241    36  ExitUserName       counted string of 35 (becomes CallerName)
//      717     4  ExitKbytesToday    32-bit signed (kbytes downloaded today)
//      721     2  ExitMinutesUsed    16-bit signed (minutes used today)
//     1293     2  ExitTimeLeft       16-bit unsigned (minutes left)
//     1305     2  ExitKbytesLeft     16-bit unsigned (kbytes left)

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace door {

inline constexpr size_t kExitInfoSize = 2363;

class ExitInformation {
 public:
  static constexpr size_t kBaudRateOffset = 0;
  static constexpr size_t kUserNameOffset = 241;
  static constexpr size_t kUserNameCapacity = 35;
  static constexpr size_t kKbytesTodayOffset = 717;
  static constexpr size_t kMinutesUsedOffset = 721;
  static constexpr size_t kTimeLeftOffset = 1293;
  static constexpr size_t kKbytesLeftOffset = 1305;

  ExitInformation() { raw_.fill(0); }
  // Decode: the record from the file's first 2363 bytes.
  static ExitInformation Decode(std::span<const uint8_t, kExitInfoSize> bytes);
  const std::array<uint8_t, kExitInfoSize>& raw() const { return raw_; }

  uint16_t ExitBaudRate() const { return U16(kBaudRateOffset); }
  // ExitUserName: the counted string, its length byte clamped to 35.
  std::string ExitUserName() const;
  int32_t ExitKbytesToday() const;
  int16_t ExitMinutesUsed() const { return static_cast<int16_t>(U16(kMinutesUsedOffset)); }
  uint16_t ExitTimeLeft() const { return U16(kTimeLeftOffset); }
  uint16_t ExitKbytesLeft() const { return U16(kKbytesLeftOffset); }

  void SetExitKbytesToday(int32_t v);
  void SetExitMinutesUsed(int16_t v) { PutU16(kMinutesUsedOffset, static_cast<uint16_t>(v)); }
  void SetExitTimeLeft(uint16_t v) { PutU16(kTimeLeftOffset, v); }
  void SetExitKbytesLeft(uint16_t v) { PutU16(kKbytesLeftOffset, v); }

 private:
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(raw_[at] | (raw_[at + 1] << 8)); }
  void PutU16(size_t at, uint16_t v) {
    raw_[at] = static_cast<uint8_t>(v);
    raw_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  std::array<uint8_t, kExitInfoSize> raw_;
};

}  // namespace door
