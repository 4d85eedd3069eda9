#pragma once
// The sysop guide's example files in docs/examples/, with their placeholders
// (@HOME@, @FIDO@, ...) filled in, for the tests that run them.

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace sysop_examples {

using Values = std::vector<std::pair<std::string, std::string>>;

// FilledExample: the file docs/examples/<relative> with every placeholder
// replaced. A placeholder the test does not know is a failure, so that the
// examples and the tests cannot drift apart.
inline std::string FilledExample(const std::string& relative, const Values& values) {
  std::string text = testing_support::ReadText(std::string(TOLVANE_SOURCE_DIR) + "/docs/examples/" + relative);
  for (const auto& [placeholder, value] : values)
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
      text.replace(at, placeholder.size(), value);
  std::smatch left;
  EXPECT_FALSE(std::regex_search(text, left, std::regex("@[A-Z_]+@"))) << relative << " still holds " << left.str();
  return text;
}

}  // namespace sysop_examples
