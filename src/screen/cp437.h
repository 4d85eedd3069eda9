#pragma once
// Code page 437 and Unicode: the glyph of every byte as the PC's video
// adapter shows it, and UTF-8 for a Linux terminal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace screen {

// Cp437ToUnicode: the glyph of a byte. 0x01-0x1F and 0x7F are the PC's
// symbols (☺ ♥ ... ⌂); 0x00 is a blank (U+0020) and 0xFF a no-break space,
// as both look on the screen.
char32_t Cp437ToUnicode(uint8_t byte);

// UnicodeToCp437: the byte whose glyph is the code point, if any. ASCII
// 0x20-0x7E maps to itself; U+0020 gives 0x20, not 0x00.
std::optional<uint8_t> UnicodeToCp437(char32_t code_point);

// AppendUtf8: the code point in UTF-8; surrogates and values above
// U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t code_point);

// Cp437ToUtf8: every byte of the text as its glyph, control bytes included.
std::string Cp437ToUtf8(std::string_view cp437);

// DecodeUtf8: the first code point of bytes and the number of bytes it
// took. A malformed, overlong or cut-off sequence gives nothing and a
// length of 0; an empty input also gives 0.
struct Utf8Decoded {
  std::optional<char32_t> code_point;
  size_t length = 0;
};
Utf8Decoded DecodeUtf8(std::string_view bytes);

}  // namespace screen
