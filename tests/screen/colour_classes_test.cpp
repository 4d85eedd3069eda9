/*
 * Checks how plain text is cut into runs that each carry one foreground colour. ClassOf sorts each
 * byte into a class, ColourRuns starts a new run where the class changes, and the palette gives
 * the run its colour number. Bytes of no class, such as blanks, never start a run of their own
 * after other text; they stay in the current one, and at the beginning they form a run marked
 * kKeepColour.
 */
#include "screen/colour_classes.h"

#include <gtest/gtest.h>

namespace screen {

// Stands outside the unnamed namespace because gtest finds it by argument-dependent lookup in the
// namespace of ColourRun, which does not look into unnamed ones.
void PrintTo(const ColourRun& run, std::ostream* os) {
  *os << "{" << run.foreground << ", " << testing::PrintToString(run.text) << "}";
}

namespace {

TEST(CharacterClass, Boundaries) {
  struct Case {
    int from, to;
    CharacterClass c;
  };
  const Case cases[] = {
      {0, 32, CharacterClass::kNone},           {33, 47, CharacterClass::kPunctuation},
      {48, 57, CharacterClass::kDigits},        {58, 64, CharacterClass::kPunctuation},
      {65, 90, CharacterClass::kCapitals},      {91, 96, CharacterClass::kPunctuation},
      {97, 122, CharacterClass::kSmallLetters}, {123, 126, CharacterClass::kPunctuation},
      {127, 127, CharacterClass::kNone},        {128, 254, CharacterClass::kHighCharacters},
      {255, 255, CharacterClass::kNone},
  };
  // The count shows that the table leaves no byte out. The loop variable is an int because a
  // uint8_t could never exceed 255 and the last range would not end.
  int covered = 0;
  for (const Case& c : cases)
    for (int b = c.from; b <= c.to; ++b, ++covered)
      EXPECT_EQ(ClassOf(static_cast<uint8_t>(b)), c.c) << "byte " << b;
  EXPECT_EQ(covered, 256);
}

TEST(ColourRuns, FixedPalette) {
  EXPECT_EQ(kFixedPalette.punctuation, 9);
  EXPECT_EQ(kFixedPalette.digits, 11);
  EXPECT_EQ(kFixedPalette.capitals, 7);
  EXPECT_EQ(kFixedPalette.small_letters, 15);
  EXPECT_EQ(kFixedPalette.high_characters, 1);
}

TEST(ColourRuns, SplitsWhereTheClassChanges) {
  using Runs = std::vector<ColourRun>;
  struct Case {
    std::string text;
    Runs runs;
  };
  // In "(12) 3" the blank joins the bracket before it, giving ") " in colour 9, and not the digit
  // after it.
  const Case cases[] = {
      {"", {}},
      {"Abc 12!", {{7, "A"}, {15, "bc "}, {11, "12"}, {9, "!"}}},
      {"  Hi", {{kKeepColour, "  "}, {7, "H"}, {15, "i"}}},
      {" ", {{kKeepColour, " "}}},
      {"ab cd", {{15, "ab cd"}}},  // the blank keeps the letters' run
      {"a\x7f" "b\xff" "c", {{15, "a\x7f" "b\xff" "c"}}},
      {"(12) 3", {{9, "("}, {11, "12"}, {9, ") "}, {11, "3"}}},
      {"\xc4\xc4-", {{1, "\xc4\xc4"}, {9, "-"}}},
      {"\r\nX", {{kKeepColour, "\r\n"}, {7, "X"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ColourRuns(c.text, kFixedPalette), c.runs) << c.text;
}

TEST(ColourRuns, ConfiguredPaletteChangesOnClassEvenWithEqualColours) {
  // Runs are split by class and not by colour, so "A" and "b" stay apart although both get 3.
  ClassPalette p{1, 2, 3, 3, 5};  // capitals and small letters share colour 3
  std::vector<ColourRun> expected{{3, "A"}, {3, "b"}, {2, "1"}, {1, "."}, {5, "\xb0"}};
  EXPECT_EQ(ColourRuns("Ab1.\xb0", p), expected);
}

}  // namespace
}  // namespace screen
