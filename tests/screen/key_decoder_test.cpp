#include "screen/key_decoder.h"

#include <gtest/gtest.h>

namespace screen {
namespace {

// Decoded: every key the bytes give, as a DOS program reads them (0 and
// the scan code for an extended key); with timed_out, the wait for more
// bytes runs out at the end.
std::string Decoded(std::string_view bytes, bool timed_out) {
  KeyDecoder d;
  d.Feed(bytes);
  if (timed_out) d.TimedOut();
  std::string out;
  while (d.HasKey()) out += KeyBytes(d.TakeKey());
  return out;
}

std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

TEST(KeyDecoder, TerminalSequences) {
  struct Case {
    std::string bytes;
    std::string keys;
  };
  const Case cases[] = {
      {"a", "a"},
      {"Q\r", "Q\r"},
      {"\x7f", "\b"},
      {"\b", "\b"},
      {"\t", "\t"},
      {"\x19", "\x19"},
      {"\x1b[A", Ext(72)},
      {"\x1b[B", Ext(80)},
      {"\x1b[C", Ext(77)},
      {"\x1b[D", Ext(75)},
      {"\x1bOA", Ext(72)},
      {"\x1bOB", Ext(80)},
      {"\x1bOC", Ext(77)},
      {"\x1bOD", Ext(75)},
      {"\x1b[H", Ext(71)},
      {"\x1b[1~", Ext(71)},
      {"\x1bOH", Ext(71)},
      {"\x1b[7~", Ext(71)},
      {"\x1b[F", Ext(79)},
      {"\x1b[4~", Ext(79)},
      {"\x1bOF", Ext(79)},
      {"\x1b[8~", Ext(79)},
      {"\x1b[2~", Ext(82)},
      {"\x1b[3~", Ext(83)},
      {"\x1b[5~", Ext(73)},
      {"\x1b[6~", Ext(81)},
      {"\x1b" "c", Ext(46)},
      {"\x1b" "C", Ext(46)},
      {"\x1bx", Ext(45)},
      {"\x1b" "a", Ext(30)},
      {"\x1bz", Ext(44)},
      {"\x1bOP", Ext(59)},
      {"\x1bOS", Ext(62)},
      {"\x1b[11~", Ext(59)},
      {"\x1b[15~", Ext(63)},
      {"\x1b[17~", Ext(64)},
      {"\x1b[21~", Ext(68)},
      {"\x1b[23~", Ext(133)},
      {"\x1b[24~", Ext(134)},
      {"\x1b[[A", Ext(59)},
      {"\x1b[[E", Ext(63)},
      {"\x1b[Z", Ext(15)},
      {"\x1b[1;5A", Ext(72)},       // Ctrl-Up: the base key
      {"\x1b[3;2~", Ext(83)},       // Shift-Del
      {"\x1b[A\x1b[Bx", Ext(72) + Ext(80) + "x"},
      {"1\x1b[5~2", "1" + Ext(73) + "2"},
      {std::string(1, '\0'), Ext(3)},   // Ctrl-@, as a PC gives it
      // Unknown sequences give nothing.
      {"\x1b[99~", ""},
      {"\x1b[~", ""},
      {"\x1b[200~x", "x"},          // bracketed paste marker
      {"\x1b[Mx", "x"},
      {"\x1bOzx", "x"},
      {"\x1b[123456789012345678901234567890Ax", "x"},  // overlong: dropped
      // A byte that breaks a sequence off starts afresh.
      {"\x1b[1\rx", "\rx"},
      {"\x1b\x1b[A", std::string("\x1b") + Ext(72)},
      {"\x1b\r", "\x1b\r"},
      {"\x1b" "1", "\x1b" "1"},
      // UTF-8 from the sysop's terminal becomes code page 437.
      {"\xc3\xa4", "\x84"},
      {"\xe2\x96\xa0", "\xfe"},
      {"\xc2\xb7", "\xfa"},
      {"\xe2\x82\xac", ""},          // the euro sign has no byte
      {"\xf0\x9f\x98\x80x", "x"},
      {"\x84", "\x84"},              // not UTF-8: passes through
      {"\xe4" "a", "\xe4" "a"},      // a Latin-1 a-umlaut then a
      {"\xc0\x80", "\xc0\x80"},      // overlong form is not UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decoded(c.bytes, false), c.keys) << testing::PrintToString(c.bytes);
    EXPECT_EQ(Decoded(c.bytes, true), c.keys) << testing::PrintToString(c.bytes) << " then a time-out";
  }
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeOut) {
  struct Case {
    std::string bytes;
    std::string keys;
  };
  // Unfinished at the end: nothing until the wait runs out.
  const Case cases[] = {
      {"\x1b", "\x1b"},
      {"x\x1b", "x\x1b"},
      {"\x1b[", "\x1b["},
      {"\x1b[1", "\x1b[1"},
      {"\x1b[[", "\x1b[["},
      {"\x1b[" + std::string(40, '1'), ""},  // overlong: dropped
      {"\x1bO", Ext(24)},   // Alt-O
      {"\xc3", "\xc3"},
      {"\xe2\x96", "\xe2\x96"},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    d.Feed(c.bytes);
    EXPECT_TRUE(d.Pending()) << testing::PrintToString(c.bytes);
    std::string before;
    while (d.HasKey()) before += KeyBytes(d.TakeKey());
    d.TimedOut();
    EXPECT_FALSE(d.Pending());
    std::string after;
    while (d.HasKey()) after += KeyBytes(d.TakeKey());
    EXPECT_EQ(before + after, c.keys) << testing::PrintToString(c.bytes);
    EXPECT_EQ(before, c.bytes == "x\x1b" ? "x" : "") << "held until the time-out: " << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, SequenceSplitAcrossReads) {
  KeyDecoder d;
  d.Feed("\x1b");
  EXPECT_TRUE(d.Pending());
  EXPECT_FALSE(d.HasKey());
  d.Feed("[");
  d.Feed("6");
  EXPECT_FALSE(d.HasKey());
  d.Feed("~");
  EXPECT_FALSE(d.Pending());
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.TakeKey(), ExtendedKey(kScanPageDown, KeySide::Local)) << "the sysop's side, as every decoded key";
  EXPECT_FALSE(d.HasKey());
  EXPECT_EQ(d.TakeKey(), Key{}) << "an empty queue gives the empty key";
  d.TimedOut();
  EXPECT_FALSE(d.HasKey()) << "a time-out with nothing held gives nothing";
}

TEST(KeyDecoder, EveryByteStringEndsDecided) {
  // Any bytes, then a time-out: nothing stays pending and no key is bogus.
  for (int a = 0; a < 256; ++a)
    for (int b : {0x1B, int('['), int('O'), int('A'), int('~'), int('5'), 0x80, 0xC3, 0xE2, a}) {
      KeyDecoder d;
      d.Feed(static_cast<uint8_t>(0x1B));
      d.Feed(static_cast<uint8_t>(a));
      d.Feed(static_cast<uint8_t>(b));
      d.TimedOut();
      ASSERT_FALSE(d.Pending()) << a << " " << b;
      while (d.HasKey()) {
        Key k = d.TakeKey();
        ASSERT_FALSE(!k.extended && k.code == 0) << "a plain 0 would be read as an extended key";
      }
    }
}

TEST(KeyDecoder, KeyBytes) {
  EXPECT_EQ(KeyBytes(PlainKey('A')), "A");
  EXPECT_EQ(KeyBytes(ExtendedKey(72)), std::string("\0H", 2));
}

}  // namespace
}  // namespace screen
