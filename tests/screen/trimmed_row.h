#pragma once
// Trimmed: a row of the text screen without its trailing blanks, so that a
// check names only the text it expects.

#include <string>

#include "screen/text_screen.h"

namespace screen::screen_test {

inline std::string Trimmed(const TextScreen& s, int row) {
  std::string t = s.RowText(row);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

}  // namespace screen::screen_test
