// DORINFO1.DEF: the door's lines taken by an independent split of the text
// (LF ends a line, one CR before it is dropped), cut to their lengths; the
// port from the fourth character of line 4 (damaged without a digit there); proper case settles at once.

#include <string>
#include <vector>

#include "door/drop_files.h"
#include "fuzz_check.h"

namespace {

std::string Line(std::string_view text, size_t number, size_t length) {
  size_t start = 0;
  for (size_t n = 1; n < number; ++n) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
  if (start >= text.size()) return {};
  std::string_view line = text.substr(start, text.find('\n', start) - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(line.substr(0, length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzzing::Text(data, size);
  door::DorInfo info = door::ParseDorInfo(text);
  FUZZ_CHECK(info.port_name == Line(text, 4, 40));
  FUZZ_CHECK(info.speed_line == Line(text, 5, 40));
  FUZZ_CHECK(info.city == door::ProperCase(Line(text, 9, 40)));
  FUZZ_CHECK(info.security_level == Line(text, 11, 60));
  FUZZ_CHECK(info.minutes_left == Line(text, 12, 40));
  const bool digit = info.port_name.size() >= 4 && info.port_name[3] >= '0' && info.port_name[3] <= '9';
  // A port line without its digit is damaged: a remote session, never the
  // local one that would give the caller the sysop's keys.
  FUZZ_CHECK(info.port_line_damaged == !digit);
  FUZZ_CHECK(info.port_number == (digit ? info.port_name[3] - '0' : 1));

  FUZZ_CHECK(door::ProperCase(info.city) == info.city);
  FUZZ_CHECK(info.city.size() == Line(text, 9, 40).size());
  return 0;
}
