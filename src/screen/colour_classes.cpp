/*
 * A text is cut into coloured runs in one pass: ClassOf sorts each byte by its code, the palette
 * gives the class's colour, and ColourRuns gathers the bytes. No byte is dropped, so the runs
 * joined together give the text back.
 */
#include "screen/colour_classes.h"

namespace screen {

CharacterClass ClassOf(uint8_t c) {
  if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
      (c >= 123 && c <= 126))
    return CharacterClass::kPunctuation;
  if (c >= 48 && c <= 57) return CharacterClass::kDigits;
  if (c >= 65 && c <= 90) return CharacterClass::kCapitals;
  if (c >= 97 && c <= 122) return CharacterClass::kSmallLetters;
  if (c >= 128 && c <= 254) return CharacterClass::kHighCharacters;
  return CharacterClass::kNone;
}

int ClassPalette::ColourOf(CharacterClass c) const {
  switch (c) {
    case CharacterClass::kPunctuation: return punctuation;
    case CharacterClass::kDigits: return digits;
    case CharacterClass::kCapitals: return capitals;
    case CharacterClass::kSmallLetters: return small_letters;
    case CharacterClass::kHighCharacters: return high_characters;
    case CharacterClass::kNone: break;
  }
  return kKeepColour;
}

std::vector<ColourRun> ColourRuns(std::string_view text, const ClassPalette& palette) {
  std::vector<ColourRun> runs;
  CharacterClass last = CharacterClass::kNone;
  for (char ch : text) {
    CharacterClass c = ClassOf(static_cast<uint8_t>(ch));
    if (c != CharacterClass::kNone && c != last) {
      runs.push_back({palette.ColourOf(c), {}});
      last = c;
    } else if (runs.empty()) {
      // Reached only by unclassed characters at the start. The class stays kNone, so the first
      // classed character still opens its own run: " A" gives two runs. An empty text gives none.
      runs.push_back({kKeepColour, {}});
    }
    runs.back().text += ch;
  }
  return runs;
}

}  // namespace screen
