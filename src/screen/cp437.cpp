/*
 * Both directions between code page 437 and Unicode rest on one 256-entry table built at compile
 * time: a byte indexes it directly, while a code point is searched for in it. The UTF-8 encoder
 * and decoder stand beside it, and Cp437ToUtf8 feeds table entries to the encoder. No function
 * keeps state between calls.
 */
#include "screen/cp437.h"

#include <array>
#include <cstddef>

namespace screen {

namespace {

// The glyphs of 0x00-0x1F, 0x7F and 0x80-0xFF; 0x20-0x7E are ASCII.
constexpr char16_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
};
constexpr char16_t kHouse = 0x2302;  // 7F
// Indexed by the byte minus 0x80, so the order of the entries is the mapping itself: 0xE1 reads
// entry 0x61, U+00DF.
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr std::array<char32_t, 256> MakeTable() {
  std::array<char32_t, 256> t{};
  for (std::size_t b = 0; b < t.size(); ++b) {
    if (b < 0x20)
      t[b] = kLow[b];
    else if (b < 0x7F)
      t[b] = static_cast<char32_t>(b);
    else if (b == 0x7F)
      t[b] = kHouse;
    else
      t[b] = kHigh[b - 0x80];
  }
  return t;
}
constexpr std::array<char32_t, 256> kGlyphs = MakeTable();

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) { return kGlyphs[byte]; }

// Code points outside ASCII cost a scan of the table. Control code points such as U+000A are not
// glyphs in it and give nothing, while U+263A gives 0x01.
std::optional<uint8_t> UnicodeToCp437(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<uint8_t>(code_point);
  // 0x00 shares its glyph with the blank; the blank wins above.
  for (std::size_t b = 1; b < kGlyphs.size(); ++b)
    if (kGlyphs[b] == code_point) return static_cast<uint8_t>(b);
  return std::nullopt;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Replacing these first means the branches below see only values that UTF-8 can carry.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Four bits go into the lead byte and six into each of the other two: U+2592 becomes E2 96 92.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  // Only an estimate: ASCII takes one byte and the line and shade glyphs three, so the string may
  // still grow.
  out.reserve(cp437.size() * 2);
  for (char ch : cp437) AppendUtf8(out, kGlyphs[static_cast<uint8_t>(ch)]);
  return out;
}

// The lead byte fixes the length, its own payload bits and the smallest value that needs that
// length; each continuation byte then adds six bits. Bytes after the first code point are not
// looked at.
Utf8Decoded DecodeUtf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  const auto b0 = static_cast<uint8_t>(bytes[0]);
  size_t length;
  char32_t cp;
  char32_t minimum;
  if (b0 < 0x80) return {b0, 1};
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, minimum = 0x10000;
  } else {
    // A continuation byte (80-BF) or F8-FF cannot begin a sequence.
    return {};
  }
  // A cut-off sequence looks the same to the caller as a malformed one, so a caller that reads
  // piecemeal must gather the announced length first, as KeyDecoder does.
  if (bytes.size() < length) return {};
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if ((b & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (b & 0x3F);
  }
  // The bit patterns alone let these through: C0 80 decodes to 0, below the minimum 0x80; ED A0 80
  // to the surrogate D800; F4 90 80 80 to 0x110000.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, length};
}

}  // namespace screen
