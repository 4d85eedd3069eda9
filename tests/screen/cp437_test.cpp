/*
 * Checks the code page 437 table in both directions and the UTF-8 encoder and decoder used with
 * it. Single bytes are compared with their Unicode glyphs, then whole strings with their UTF-8
 * form, and last come the limits of encoding and decoding. Expected byte strings are written as
 * hex and converted by a small helper.
 */
#include "screen/cp437.h"

#include <gtest/gtest.h>

#include <set>

#include "support/temp_dir.h"

namespace screen {
namespace {

using testing_support::Hex;

// Building from the iterators keeps zero bytes, so "00" becomes a string of length one; a plain
// literal would end at the zero.
std::string Bytes(const std::string& hex) {
  auto v = Hex(hex);
  return std::string(v.begin(), v.end());
}

TEST(Cp437, GlyphsOfTheBytesTheProgramsDraw) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, 0x0020}, {0x01, 0x263A}, {0x02, 0x263B}, {0x03, 0x2665}, {0x07, 0x2022},
      {0x0D, 0x266A}, {0x10, 0x25BA}, {0x1A, 0x2192}, {0x1B, 0x2190}, {0x1F, 0x25BC},
      {0x20, 0x0020}, {0x41, 0x0041}, {0x7E, 0x007E}, {0x7F, 0x2302}, {0x80, 0x00C7},
      {0x81, 0x00FC}, {0x9B, 0x00A2}, {0x9E, 0x20A7}, {0x9F, 0x0192}, {0xA8, 0x00BF},
      {0xA9, 0x2310}, {0xB0, 0x2591}, {0xB1, 0x2592}, {0xB2, 0x2593}, {0xB3, 0x2502},
      {0xBA, 0x2551}, {0xBB, 0x2557}, {0xC4, 0x2500}, {0xC5, 0x253C}, {0xC9, 0x2554},
      {0xCD, 0x2550}, {0xDA, 0x250C}, {0xDB, 0x2588}, {0xDC, 0x2584}, {0xDD, 0x258C},
      {0xDE, 0x2590}, {0xDF, 0x2580}, {0xE0, 0x03B1}, {0xE1, 0x00DF}, {0xE6, 0x00B5},
      {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFB, 0x221A}, {0xFC, 0x207F}, {0xFD, 0x00B2},
      {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  // The byte is printed as an int, since a uint8_t would go to the log as a raw character.
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
}

TEST(Cp437, EveryByteHasItsOwnGlyphExceptNulAndBlank) {
  std::set<char32_t> seen;
  // Starts at 1 because byte 0 shares its glyph with the blank and could not pass the uniqueness
  // check or the way back.
  for (int b = 1; b < 256; ++b) {
    char32_t g = Cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_TRUE(seen.insert(g).second) << "byte " << b << " repeats a glyph";
    EXPECT_EQ(UnicodeToCp437(g), b) << "byte " << b;
  }
  // Two bytes show a blank, 0x00 and 0x20; the way back must choose 0x20.
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(0x0001), std::nullopt) << "a control code point is no glyph";
}

TEST(Cp437, Utf8OfCp437Text) {
  struct Case {
    std::string cp437;
    std::string utf8_hex;
  };
  // Byte 0x00 inside a text comes out as an ordinary blank, not as a zero byte.
  const Case cases[] = {
      {"Ab", "41 62"},
      {Bytes("fa"), "c2 b7"},                  // ·
      {Bytes("fe"), "e2 96 a0"},               // ■
      {Bytes("c4 b3"), "e2 94 80 e2 94 82"},   // ─│
      {Bytes("db df dc"), "e2 96 88 e2 96 80 e2 96 84"},
      {Bytes("01 7f"), "e2 98 ba e2 8c 82"},
      {Bytes("00"), "20"},
      {Bytes("84"), "c3 a4"},                  // ä
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUtf8(c.cp437), Bytes(c.utf8_hex)) << c.utf8_hex;
}

TEST(Cp437, AppendUtf8Lengths) {
  struct Case {
    char32_t cp;
    std::string hex;
  };
  // The values sit on both sides of each length limit: 0x7F takes one byte and 0x80 two, 0x7FF two
  // and 0x800 three, 0xFFFF three and 0x10000 four. Surrogates and values above 0x10FFFF become
  // U+FFFD, which is ef bf bd.
  const Case cases[] = {
      {0x7F, "7f"},           {0x80, "c2 80"},       {0x7FF, "df bf"},
      {0x800, "e0 a0 80"},    {0xFFFF, "ef bf bf"},  {0x10000, "f0 90 80 80"},
      {0x10FFFF, "f4 8f bf bf"}, {0x110000, "ef bf bd"}, {0xD800, "ef bf bd"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendUtf8(out, c.cp);
    EXPECT_EQ(out, Bytes(c.hex)) << c.hex;
  }
}

TEST(Cp437, DecodeUtf8) {
  struct Case {
    std::string hex;
    std::optional<char32_t> cp;
    size_t length;
  };
  // The length tells the caller how far to advance: c3 a4 41 uses 2 bytes, 3 * 64 + 0x24 = 0xE4,
  // and leaves the 41. A failure gives length 0, so a caller has to step on by itself. Overlong
  // forms are refused even though their bits would yield a number.
  const Case cases[] = {
      {"41", U'A', 1},
      {"c3 a4 41", 0xE4, 2},
      {"e2 96 a0", 0x25A0, 3},
      {"f0 9f 98 80", 0x1F600, 4},
      {"", std::nullopt, 0},
      {"80", std::nullopt, 0},           // continuation byte first
      {"c3", std::nullopt, 0},           // cut off
      {"c3 41", std::nullopt, 0},        // not a continuation
      {"c0 80", std::nullopt, 0},        // overlong
      {"e0 80 80", std::nullopt, 0},     // overlong
      {"ed a0 80", std::nullopt, 0},     // surrogate
      {"f4 90 80 80", std::nullopt, 0},  // above U+10FFFF
      {"ff", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    Utf8Decoded d = DecodeUtf8(Bytes(c.hex));
    EXPECT_EQ(d.code_point, c.cp) << c.hex;
    EXPECT_EQ(d.length, c.length) << c.hex;
  }
}

}  // namespace
}  // namespace screen
