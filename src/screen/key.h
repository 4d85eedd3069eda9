#pragma once
// Key: one key as a program reads it: a character (code page 437), or an
// extended key that came as 0 and its scan code, from the caller's line or
// the local keyboard. The terminal key decoder, the door and setdesk all
// speak it.

#include <cstdint>
#include <string>

namespace screen {

enum class KeySide : uint8_t { Caller, Local };

struct Key {
  uint8_t code = 0;       // the character; 0 for an extended key
  uint8_t scan = 0;       // the scan code of an extended key
  bool extended = false;  // DOS: 0 then the scan code
  KeySide side = KeySide::Caller;

  bool from_caller() const { return side == KeySide::Caller; }
  // SysopKey: an extended key from the local keyboard. The caller's bytes
  // are never decoded, so a caller can never produce one.
  bool sysop_key() const { return extended && side == KeySide::Local; }
  friend bool operator==(const Key&, const Key&) = default;
};

constexpr Key PlainKey(uint8_t code, KeySide side = KeySide::Caller) { return Key{.code = code, .side = side}; }
constexpr Key ExtendedKey(uint8_t scan, KeySide side = KeySide::Caller) {
  return Key{.scan = scan, .extended = true, .side = side};
}

// KeyBytes: the key as a DOS program reads it: its character, or 0 and the
// scan code.
inline std::string KeyBytes(Key key) {
  if (key.extended) return std::string{'\0', static_cast<char>(key.scan)};
  return std::string(1, static_cast<char>(key.code));
}

// UpperCaseKey: the key's character with a to z made capitals.
constexpr uint8_t UpperCaseKey(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

// The scan codes of the extended keys the programs act on.
inline constexpr uint8_t kScanHome = 71;
inline constexpr uint8_t kScanUp = 72;
inline constexpr uint8_t kScanPageUp = 73;
inline constexpr uint8_t kScanLeft = 75;
inline constexpr uint8_t kScanRight = 77;
inline constexpr uint8_t kScanEnd = 79;
inline constexpr uint8_t kScanDown = 80;
inline constexpr uint8_t kScanPageDown = 81;
inline constexpr uint8_t kScanDel = 83;
inline constexpr uint8_t kScanAltC = 46;

}  // namespace screen
