/*
 * Checks ProcessorConsole through the exact bytes it puts on a string stream, with terminal output
 * switched on and off, and ForegroundSgr by itself.
 */
#include "interbbs/processor_console.h"

#include <gtest/gtest.h>

#include <sstream>

namespace interbbs {
namespace {

TEST(ProcessorConsole, ColoursByClassWithTheFixedPalette) {
  std::ostringstream out;
  ProcessorConsole console(out, true);
  // A sequence goes out only when the class of character changes, and a blank changes nothing: the
  // one after the dot keeps the dot's colour.
  console.ColourLine(" \xFA" " Abc 12!");
  console.Line("plain \xFA");
  console.Finish();
  EXPECT_EQ(out.str(),
            " \x1b[0;34;40m\xC2\xB7 \x1b[0;37;40m" "A\x1b[0;1;37;40m" "bc \x1b[0;1;36;40m" "12\x1b[0;1;34;40m!\n"
            "plain \xC2\xB7\n\x1b[0m");
}

TEST(ProcessorConsole, PlainTextWhenNotATerminal) {
  std::ostringstream out;
  ProcessorConsole console(out, false);
  console.ClearScreen();
  console.LocalColourText("Abc ");
  console.LocalColourText("\x1b[2J");  // a hostile name never reaches the terminal as a sequence
  console.EndLine();
  console.Finish();
  EXPECT_EQ(out.str(), "Abc \xE2\x86\x90[2J\n");
}

TEST(ProcessorConsole, ForegroundForms) {
  // PC colour order (1 blue, 4 red, 6 brown) against ANSI's (1 red, 4 blue).
  EXPECT_EQ(ForegroundSgr(0), "\x1b[0;30;40m");
  EXPECT_EQ(ForegroundSgr(1), "\x1b[0;34;40m");
  EXPECT_EQ(ForegroundSgr(4), "\x1b[0;31;40m");
  EXPECT_EQ(ForegroundSgr(6), "\x1b[0;33;40m");
  // From 8 up, the bold 1 is added to the colour less 8: 9 is 8 + 1, bold blue.
  EXPECT_EQ(ForegroundSgr(9), "\x1b[0;1;34;40m");
  EXPECT_EQ(ForegroundSgr(14), "\x1b[0;1;33;40m");
}

}  // namespace
}  // namespace interbbs
