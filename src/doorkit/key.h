#pragma once
// Key: one key as the door reads it, from the caller or the local keyboard.

#include <cstdint>

#include "screen/key_decoder.h"

namespace doorkit {

enum class KeySide : uint8_t { Caller, Local };

struct Key {
  uint8_t code = 0;       // the character (code page 437); 0 for an extended key
  uint8_t scan = 0;       // the scan code of an extended key
  bool extended = false;  // a local extended key (DOS: 0 then the scan code)
  KeySide side = KeySide::Caller;

  bool from_caller() const { return side == KeySide::Caller; }
  // SysopKey: an extended key from the local keyboard. The caller's bytes
  // are never decoded, so a caller can never produce one.
  bool sysop_key() const { return extended && side == KeySide::Local; }
  friend bool operator==(const Key&, const Key&) = default;
};

// Scan codes of the extended keys the door handles.
inline constexpr uint8_t kScanUp = screen::kScanUp;
inline constexpr uint8_t kScanDown = screen::kScanDown;
inline constexpr uint8_t kScanPageUp = screen::kScanPageUp;
inline constexpr uint8_t kScanPageDown = screen::kScanPageDown;
inline constexpr uint8_t kScanAltC = screen::kScanAltC;

// UpperCaseKey: the key's character with a to z made capitals.
constexpr uint8_t UpperCaseKey(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

}  // namespace doorkit
