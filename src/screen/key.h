#pragma once
// Key: one key as a program reads it: a character (code page 437), or an
// extended key that came as 0 and its scan code, from the caller's line or
// the local keyboard.

#include <cstdint>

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

constexpr Key PlainKey(uint8_t code) { return Key{.code = code}; }
constexpr Key ExtendedKey(uint8_t scan) { return Key{.scan = scan, .extended = true}; }

// UpperCaseKey: the key's character with a to z made capitals.
constexpr uint8_t UpperCaseKey(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

}  // namespace screen
