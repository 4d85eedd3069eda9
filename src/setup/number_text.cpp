#include "setup/number_text.h"

#include <algorithm>

namespace setup {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

uint16_t NumberValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size()) return 0;
  uint64_t magnitude = 0;
  if (text[i] == '$') {
    ++i;
    if (i >= text.size()) return 0;
    for (; i < text.size(); ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return 0;
      magnitude = magnitude * 16 + static_cast<unsigned>(d);
      if (magnitude > 0xFFFFFFFFull) return 0;
    }
  } else {
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (c < '0' || c > '9') return 0;
      magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
      if (magnitude > 2147483647ull) return 0;
    }
  }
  // 32-bit arithmetic: a hexadecimal value above $7FFFFFFF is a negative
  // long, and negating it wraps; only the low word matters afterwards.
  uint32_t value = static_cast<uint32_t>(magnitude);
  if (negative) value = 0u - value;
  return static_cast<uint16_t>(value & 0xFFFFu);
}

std::string NumberText(uint16_t value) { return std::to_string(value); }

std::string SignedNumberText(int16_t value) {
  if (value < 0) return "-" + NumberText(static_cast<uint16_t>(-static_cast<int32_t>(value)));
  return NumberText(static_cast<uint16_t>(value));
}

int16_t PercentValue(std::string_view text, int16_t old_value) {
  if (text.empty()) return old_value;
  bool negative = false;
  if (text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  // The word is taken as unsigned: 40000 is a large positive number, so it
  // clamps to 100 rather than wrapping into a negative rate.
  int32_t value = NumberValue(text);
  if (negative) value = -value;
  return static_cast<int16_t>(std::clamp(value, -100, 100));
}

}  // namespace setup
