// Our interpreter against an independent terminal (libvterm): the same
// door output must leave the same characters, colours and cursor on both.
#include <gtest/gtest.h>

#include <string>

#include "screen/ansi.h"
#include "screen/cp437.h"
#include "screen/text_screen.h"
#include "support/vterm_screen.h"

namespace screen {
namespace {

using testing_support::VtermScreen;

// ExpectAgree: feeds the bytes to both and compares every cell. The colour
// of a blank's foreground cannot be seen, so only its background counts.
void ExpectAgree(const std::string& bytes, const std::string& name) {
  TextScreen model;
  AnsiInterpreter ansi(model);
  ansi.Feed(bytes);
  // Both sides start fresh for each call, so no cell, colour or cursor position carries over from
  // one case to the next.
  VtermScreen vterm;
  vterm.Feed(bytes);
  int mismatches = 0;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const Cell cell = model.CellAt(r, c);
      const auto colour = vterm.ColourAt(r, c);
      const bool blank = cell.character == ' ';
      // libvterm holds Unicode, so our byte goes through the code page table first. The mask 7
      // leaves bit 7 out of the background; it is compared as blink further down. Attribute 0xC1
      // thus expects background 4.
      bool same = vterm.CellCharacter(r, c) == Cp437ToUnicode(cell.character) &&
                  colour.background == ((cell.attribute >> 4) & 7);
      // A blank skips the blink check along with the foreground. Only byte 0x20 counts as blank
      // here; byte 0x00 has the same glyph but is compared in full.
      if (!blank)
        same = same && colour.foreground == (cell.attribute & 0x0F) &&
               colour.blink == ((cell.attribute & 0x80) != 0);
      // The counter moves only on a mismatch, and the first five per case are printed. One shifted
      // row could otherwise flood the log with reports.
      if (!same && ++mismatches <= 5)
        ADD_FAILURE() << name << ": cell " << r << "," << c << " libvterm U+" << std::hex
                      << uint32_t(vterm.CellCharacter(r, c)) << std::dec << " fg " << colour.foreground
                      << " bg " << colour.background << " blink " << colour.blink << "; ours byte "
                      << int(cell.character) << " attribute 0x" << std::hex << int(cell.attribute);
    }
  }
  EXPECT_EQ(model.Cursor().row, vterm.Cursor().row) << name;
  EXPECT_EQ(model.Cursor().column, vterm.Cursor().column) << name;
}

// Takes a string, not a character, because one case repeats a whole coloured row with its line
// end. A count of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A rule line as the door draws it: dark and light blue dashes.
std::string Rule(int n) {
  std::string out = "\x1b[0;34;40m\xc4";
  // The colour changes only at even positions and odd ones inherit it, so dashes come in pairs: 2
  // and 3 dark, 4 and 5 light, 6 and 7 dark, 8 and 9 light.
  for (int i = 2; i <= n; ++i) out += (i % 4 == 0) ? "\x1b[0;1;34;40m\xc4" : (i % 2 == 0 ? "\x1b[0;34;40m\xc4" : "\xc4");
  return out;
}

TEST(InterpreterAgreesWithLibvterm, DoorOutputs) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The rules are 79 wide, one short of the screen. The CR LF after them therefore moves down
  // exactly one row, with no wrap at column 80 mixed in.
  const std::string banner =
      "\x1b[2J\x1b[H" + Rule(79) + "\r\n" +
      "\x1b[0;37;44m \x1b[0;1;34;44mTo\x1b[0;1;36;44mlv\x1b[0;1;37;44mane \x1b[0;1;36;44mv0.50 " +
      std::string(27, ' ') + "\x1b[0;1;33;44mOur own credit line \r\n" + Rule(79) + "\r\n\r\n";
  // Each entry clears and homes first. The wrapping entry writes 100 + 150 = 250 characters: three
  // full rows of 80 and ten cells of the fourth, so its cursor comparison takes place in mid-row
  // and not at the right edge.
  const Case cases[] = {
      {"banner", banner},
      {"coloured text by class",
       "\x1b[2J\x1b[H\x1b[0;37;40mA\x1b[0;1;37;40mbc \x1b[0;1;36;40m12\x1b[0;1;34;40m!\r\n"
       "\x1b[0;34;40m\xc4\xcd\xba\xfa\xfe\xb0\xb1\xb2\xdb"},
      {"framed panel with number fields",
       "\x1b[2J\x1b[H\x1b[5;3H\x1b[0;1;34;40m\xc9" + Repeat("\xcd", 30) + "\xbb" +
           "\x1b[6;3H\xba\x1b[0;1;37;40m Time Balance  \x1b[0;1;34;40m[\x1b[0;34;40m\xfa\xfa\xfa"
           "\x1b[0;1;36;40m45\x1b[0;1;34;40m]\x1b[6;34H\xba"
           "\x1b[7;3H\xc8" + Repeat("\xcd", 30) + "\xbc\x1b[22;1H\x1b[0;1;33;40mCommand: "},
      {"spinner with save and restore",
       "\x1b[2J\x1b[H\x1b[0;1;37;40mChoice: \x1b[s\x1b[0;1;32;40m\\\x1b[u\x1b[s\x1b[0;1;33;40m\xb3"
       "\x1b[u\x1b[s\x1b[0;1;31;40m/\x1b[u\x1b[s\x1b[0;1;35;40m\xc4\x1b[u"},
      {"input field and read-line echo",
       "\x1b[2J\x1b[H\x1b[10;5H\x1b[0;37;40mName: \x1b[s\x1b[0;1;37;44m" + std::string(35, ' ') +
           "\x1b[u\x1b[0;1;37;44mJohm\b \bn Smiht\b \b\b \bth\x1b[0;37;40m"},
      {"erase in line and display",
       "\x1b[2J\x1b[H" + Repeat("\x1b[0;32;40m" + std::string(70, 'x') + "\r\n", 6) +
           "\x1b[2;10H\x1b[K\x1b[3;10H\x1b[1K\x1b[4;10H\x1b[2K\x1b[5;35H\x1b[0;41m\x1b[J\x1b[1;5H\x1b[0;44m\x1b[1J"},
      {"relative moves clamp at the edges",
       "\x1b[2J\x1b[H\x1b[12;40H*\x1b[3A+\x1b[2B-\x1b[4C=\x1b[10D#\x1b[99A^\x1b[99Cx\x1b[99B"
       "\x1b[99Dv\x1b[5;5fq"},
      {"scrolling past the bottom",
       "\x1b[2J\x1b[H" + [] {
         std::string s;
         for (int i = 1; i <= 40; ++i) s += "\x1b[0;1;3" + std::to_string(i % 8) + ";40mLine " + std::to_string(i) + "\r\n";
         return s;
       }()},
      {"long lines wrap",
       "\x1b[2J\x1b[H\x1b[0;36;40m" + std::string(100, 'w') + "\x1b[0;1;33;40m" + std::string(150, 'y')},
      {"blink and backgrounds",
       "\x1b[2J\x1b[H\x1b[0;5;1;31;42mALARM\x1b[0;30;47m black on grey \x1b[0;1;5;37;46mX\x1b[0m plain"},
      {"tab stops and bell",
       "\x1b[2J\x1b[Ha\tb\tc\x07\r\n\t\t\tdone"},
      {"status line style refresh",
       "\x1b[2J\x1b[H\x1b[0;37;44m" + std::string(79, ' ') + "\x1b[1;2H\x1b[0;1;36;44mAnn Smith"
           "\x1b[1;35H\x1b[0;30;44m\xb3\x1b[1;74H\x1b[0;1;37;44m00045\x1b[0;37;40m\x1b[10;1Hback"},
  };
  for (const Case& c : cases) ExpectAgree(c.bytes, c.name);
}

}  // namespace
}  // namespace screen
