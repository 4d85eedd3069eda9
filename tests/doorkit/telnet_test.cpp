// Telnet's rules on the host's connection: what arrives loses the commands,
// what is sent has its 0xFF bytes doubled.

#include "doorkit/telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace doorkit {
namespace {

// A single TelnetInput takes every piece, so a command cut between two Take calls decodes only if
// the decoder remembers where it stopped. Take appends to out, and piece must be above zero or the
// loop never advances.
std::string Decoded(std::string_view bytes, size_t piece) {
  TelnetInput input;
  std::string out;
  for (size_t at = 0; at < bytes.size(); at += piece) input.Take(bytes.substr(at, piece), out);
  return out;
}

TEST(TelnetInput, CommandsAreSkippedAcrossPiecesOfAnySize) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    // These are std::string because some cases hold NUL bytes: the s suffix keeps them, where a
    // plain literal would end at the first. Literals are split before letters such as b, which
    // would otherwise extend the hex escape.
    std::string bytes;
    std::string data;
  } cases[] = {
      {"plain bytes", "abc", "abc"},
      {"IAC IAC is one 0xFF", "a\xFF\xFF" "b", "a\xFF" "b"},
      {"IAC WILL ECHO", "a\xFF\xFB\x01" "b", "ab"},
      {"IAC WONT, DO, DONT", "\xFF\xFC\x03x\xFF\xFD\x1Fy\xFF\xFE\x00z"s, "xyz"},
      {"an option byte of 0xFF is the option", "\xFF\xFB\xFFq", "q"},
      {"IAC SB ... IAC SE", "a\xFF\xFA\x18\x00xterm\xFF\xF0" "b"s, "ab"},
      {"IAC IAC inside SB stays skipped", "\xFF\xFA\x1F\xFF\xFF\x00\x50\xFF\xF0k"s, "k"},
      {"IAC NOP, IAC GA, IAC AYT", "\xFF\xF1" "a\xFF\xF9" "b\xFF\xF6" "c", "abc"},
      {"CR NUL is CR", "x\r\x00y"s, "x\ry"},
      {"CR LF passes", "x\r\ny", "x\r\ny"},
      {"CR CR NUL", "\r\r\x00"s, "\r\r"},
      {"a lone NUL passes", "\x00"s, "\x00"s},
  };
  for (const Case& c : cases) {
    // With the four bytes a FF FF b, size 2 cuts between the two 0xFF bytes, while size() + 1
    // hands over everything in one call.
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, c.bytes.size() + 1}) {
      EXPECT_EQ(Decoded(c.bytes, piece), c.data) << c.what << ", pieces of " << piece;
    }
  }
}

TEST(EscapeTelnetOutput, DoublesEveryFF) {
  EXPECT_EQ(EscapeTelnetOutput("abc"), "abc");
  EXPECT_EQ(EscapeTelnetOutput("\xFF"), "\xFF\xFF");
  EXPECT_EQ(EscapeTelnetOutput("a\xFF\xFF" "b"), "a\xFF\xFF\xFF\xFF" "b");
  EXPECT_EQ(EscapeTelnetOutput(""), "");
}

}  // namespace
}  // namespace doorkit
