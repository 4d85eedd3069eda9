#include "screen/line_editor.h"

#include <algorithm>

namespace screen {
namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kCtrlX = 24;
constexpr uint8_t kCtrlY = 25;
constexpr uint8_t kDel = 127;
constexpr size_t kTabBlanks = 5;

}  // namespace

std::string LineEditor::Erase(size_t count) {
  std::string echo;
  for (size_t i = 0; i < count; ++i) echo += "\b \b";
  line_.resize(line_.size() - count);
  return echo;
}

std::string LineEditor::Press(Key key) {
  if (entered_ || key.extended) return {};  // arrows and the like edit nothing here
  const uint8_t c = key.code;
  if (c == kCr) {
    entered_ = true;
    return {};
  }
  if (c == kBackspace || c == kDel) return line_.empty() ? std::string() : Erase(1);
  if (c == kCtrlX) return Erase(line_.size());
  if (c == kCtrlY) {
    size_t end = line_.size();
    while (end > 0 && line_[end - 1] == ' ') --end;
    while (end > 0 && line_[end - 1] != ' ') --end;
    if (end > 0) --end;
    return Erase(line_.size() - end);
  }
  if (line_.size() >= maximum_) return {};
  if (c == kTab) {
    const std::string blanks(std::min(kTabBlanks, maximum_ - line_.size()), ' ');
    line_ += blanks;
    return blanks;
  }
  if (c < 32 || c > 126) return {};
  const std::string typed(1, static_cast<char>(upper_case_ ? UpperCaseKey(c) : c));
  line_ += typed;
  return typed;
}

}  // namespace screen
