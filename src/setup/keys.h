#pragma once
// Keys as setdesk's screens see them: one DOS character, or an extended
// code that came after a 0. The plain capitals H, P, K, M share their
// numbers with Up, Down, Left and Right and must never act as them.

#include <cstdint>

#include "screen/key.h"

namespace setup {

using screen::ExtendedKey;
using screen::Key;
using screen::PlainKey;

// Extended codes the kit acts on.
inline constexpr uint8_t kUpCode = screen::kScanUp;
inline constexpr uint8_t kDownCode = screen::kScanDown;
inline constexpr uint8_t kLeftCode = screen::kScanLeft;
inline constexpr uint8_t kRightCode = screen::kScanRight;
inline constexpr uint8_t kHomeCode = screen::kScanHome;
inline constexpr uint8_t kEndCode = screen::kScanEnd;
inline constexpr uint8_t kDelCode = screen::kScanDel;

inline constexpr Key kUp = ExtendedKey(kUpCode);
inline constexpr Key kDown = ExtendedKey(kDownCode);
inline constexpr Key kLeft = ExtendedKey(kLeftCode);
inline constexpr Key kRight = ExtendedKey(kRightCode);
inline constexpr Key kHome = ExtendedKey(kHomeCode);
inline constexpr Key kEnd = ExtendedKey(kEndCode);
inline constexpr Key kDel = ExtendedKey(kDelCode);
inline constexpr Key kEnter = PlainKey(13);
inline constexpr Key kEsc = PlainKey(27);
inline constexpr Key kBackspace = PlainKey(8);
inline constexpr Key kCtrlY = PlainKey(25);
inline constexpr Key kTab = PlainKey(9);

// CharacterSource: where DOS characters come from (the sysop's terminal
// through the key decoder, or a script in tests). Extended keys arrive as
// 0 followed by their code, as from the BIOS.
class CharacterSource {
 public:
  virtual ~CharacterSource() = default;
  virtual uint8_t ReadCharacter() = 0;
};

// ReadKey: one key. A 0 is followed at once by the extended code.
inline Key ReadKey(CharacterSource& source) {
  uint8_t c = source.ReadCharacter();
  if (c != 0) return PlainKey(c);
  return ExtendedKey(source.ReadCharacter());
}

}  // namespace setup
