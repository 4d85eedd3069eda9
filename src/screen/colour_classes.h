#pragma once
// The character classes of the colourised writers, and the split of a text
// into runs of one colour.
//
// Every writer that colours text by class (the door's ColourText and
// LocalColourText, farlink's console writer, setdesk's LocalColourText)
// writes the runs of ColourRuns: before each run that has a foreground
// colour it sets that colour, then writes the run's bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace screen {

enum class CharacterClass : uint8_t {
  kNone,             // blank, control characters, 127, 255
  kPunctuation,      // 33-47, 58-64, 91-96, 123-126
  kDigits,           // 48-57
  kCapitals,         // 65-90
  kSmallLetters,     // 97-122
  kHighCharacters,   // 128-254
};

// ClassOf: the class of one code page 437 character.
CharacterClass ClassOf(uint8_t character);

// ClassPalette: the foreground colour (0 to 15) of each class.
struct ClassPalette {
  uint8_t punctuation = 9;
  uint8_t digits = 11;
  uint8_t capitals = 7;
  uint8_t small_letters = 15;
  uint8_t high_characters = 1;

  // ColourOf: the class's colour; kNone has none and gives -1.
  int ColourOf(CharacterClass c) const;
};

// The fixed palette: light blue, light cyan, light grey, white, blue.
inline constexpr ClassPalette kFixedPalette{9, 11, 7, 15, 1};

inline constexpr int kKeepColour = -1;

struct ColourRun {
  int foreground = kKeepColour;  // 0 to 15, or kKeepColour
  std::string text;
  friend bool operator==(const ColourRun&, const ColourRun&) = default;
};

// ColourRuns: the text in runs. The class of the last classed character is
// kept, starting with none at each call; a character whose class differs
// from it starts a run in the new class's colour (also when two classes share
// a colour). Unclassed characters join the run before them; at the start of
// the text they form a run with kKeepColour, written in the colour already
// in force. "Abc 12!" gives {7,"A"} {15,"bc "} {11,"12"} {9,"!"}.
std::vector<ColourRun> ColourRuns(std::string_view text, const ClassPalette& palette);

}  // namespace screen
