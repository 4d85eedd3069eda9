// The drop files, each parse checked against an independent split of the
// text (LF ends a line, one CR before it is dropped):
// DORINFO1.DEF: the door's lines cut to their lengths; the port from the
// fourth character of line 4 (damaged without a digit there); proper case
// settles at once.
// DOOR32.SYS and DOOR.SYS, the same bytes read as each: taken only with all
// the lines of the form, the name that of its line without trailing blanks
// and never empty, the minutes those of their line cut at 65535; DOOR.SYS's
// password line never kept by the line reader.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "door/door32_sys.h"
#include "door/door_sys.h"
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

size_t LineCount(std::string_view text) {
  size_t count = 0;
  for (char c : text) count += c == '\n';
  return count + (!text.empty() && text.back() != '\n');
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Minutes: the line's number as digits (blanks and a "+" around it), cut at
// 65535; -1 when it is no such number.
long Minutes(const std::string& line) {
  size_t i = line.find_first_not_of(' ');
  if (i == std::string::npos) return -1;
  if (line[i] == '+') ++i;
  const size_t end = line.find_last_not_of(' ') + 1;
  if (i >= end) return -1;
  long value = 0;
  for (; i < end; ++i) {
    if (line[i] < '0' || line[i] > '9') return -1;
    value = std::min(value * 10 + (line[i] - '0'), 100000L);
  }
  return std::min(value, 65535L);
}

void CheckDoor32(std::string_view text) {
  const std::optional<door::Door32Info> d = door::ParseDoor32(text);
  if (!d) return;
  FUZZ_CHECK(LineCount(text) >= door::kDoor32Lines);
  FUZZ_CHECK(!d->caller_name.empty() && d->caller_name.back() != ' ');
  FUZZ_CHECK(d->caller_name == Trimmed(Line(text, 7, door::kCallerNameLength)));
  FUZZ_CHECK(d->comm_handle >= -1);
  FUZZ_CHECK(static_cast<int>(d->comm_type) >= 0 && static_cast<int>(d->comm_type) <= 2);
  const long minutes = Minutes(Line(text, 9, std::string::npos));
  FUZZ_CHECK(minutes < 0 || d->minutes_left == minutes);
}

void CheckDoorSys(std::string_view text) {
  const std::optional<door::DoorSysInfo> d = door::ParseDoorSys(text);
  if (d) {
    FUZZ_CHECK(LineCount(text) >= door::kDoorSysShortLines);
    FUZZ_CHECK(!d->caller_name.empty() && d->caller_name == Trimmed(Line(text, 10, door::kCallerNameLength)));
    const long minutes = Minutes(Line(text, 19, std::string::npos));
    FUZZ_CHECK(minutes < 0 || d->minutes_left == minutes);
    const std::string port = Line(text, 1, 40);
    const bool digit = port.size() >= 4 && port[3] >= '0' && port[3] <= '9';
    FUZZ_CHECK(d->port_line_damaged == !digit);
  }
  // Fed in two pieces, the line reader keeps the password line empty.
  door::DropFileLines lines(door::kDoorSysLongLines, 64, door::kDoorSysPasswordLine);
  lines.Feed(text.substr(0, text.size() / 2));
  lines.Feed(text.substr(text.size() / 2));
  FUZZ_CHECK(Line(lines.Text(), door::kDoorSysPasswordLine, std::string::npos).empty());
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

  CheckDoor32(text);
  CheckDoorSys(text);
  return 0;
}
