// Setdesk's number and percent texts. NumberValue against the rule written
// out independently (blanks, a sign, decimal or "$" hex, 32-bit limits, the
// low word kept); every word written as text reads back as itself; a
// percent box stores a value from -100 to 100, keeps the old value for an
// empty text and reads back every percent it presets.

#include <string>

#include "setup/number_text.h"
#include "fuzz_check.h"

namespace {

// The value the rule gives, or -1 for "no number" (the stored word 0).
int64_t Expected(std::string_view s) {
  size_t i = s.find_first_not_of(' ');
  if (i == std::string_view::npos) return -1;
  s.remove_prefix(i);
  int sign = 1;
  if (s[0] == '+' || s[0] == '-') {
    sign = s[0] == '-' ? -1 : 1;
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty()) return -1;
  const std::string digits = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
  if (s.find_first_not_of(digits) != std::string_view::npos) return -1;
  s.remove_prefix(std::min(s.find_first_not_of('0'), s.size()));  // leading zeros add nothing
  if (s.size() > (base == 16 ? 8u : 10u)) return -1;
  const uint64_t magnitude = s.empty() ? 0 : std::stoull(std::string(s), nullptr, base);
  if (base == 10 && magnitude > 2147483647u) return -1;
  return static_cast<int64_t>(static_cast<uint16_t>(static_cast<uint32_t>(sign) * static_cast<uint32_t>(magnitude)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzzing::Text(data, size);
  const int64_t expected = Expected(text);
  FUZZ_CHECK(setup::NumberValue(text) == (expected < 0 ? 0 : expected));

  if (size >= 2) {
    const auto word = static_cast<uint16_t>(data[0] | data[1] << 8);
    FUZZ_CHECK(setup::NumberValue(setup::NumberText(word)) == word);
    FUZZ_CHECK(setup::NumberValue(" " + setup::NumberText(word)) == word);
    const auto old_value = static_cast<int16_t>(word);
    FUZZ_CHECK(setup::PercentValue("", old_value) == old_value);
    const int16_t percent = static_cast<int16_t>(word % 201) - 100;
    FUZZ_CHECK(setup::PercentValue(setup::SignedNumberText(percent), old_value) == percent);
  }
  const int16_t stored = setup::PercentValue(text, 7);
  FUZZ_CHECK(text.empty() ? stored == 7 : (stored >= -100 && stored <= 100));
  return 0;
}
