/*
 * Reads the door's fields out of DORINFO1.DEF text. DorInfoLines first trims the incoming pieces
 * to a bounded text, which ParseDorInfo can then split at each LF and pick from by line number.
 */
#include "door/drop_files.h"

#include <vector>

namespace door {

std::string ProperCase(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  // Only a blank starts a new word: "NEW YORK" becomes "New York", but "WINSTON-SALEM" becomes
  // "Winston-salem".
  for (size_t i = 0; i < s.size(); ++i) {
    if ((i == 0 || s[i - 1] == ' ') && s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 32);
  }
  return s;
}

namespace {
// The longest field kept (the security level's 60 characters) and its CR.
constexpr size_t kLongestLineKept = 61;
}  // namespace

void DorInfoLines::Feed(std::string_view piece) {
  for (char c : piece) {
    if (complete()) return;
    if (c == '\n') {
      // The LF is kept even when the line's tail was cut, so line numbers still match the file's.
      text_ += c;
      ++ended_;
      line_length_ = 0;
      continue;
    }
    if (line_length_ < kLongestLineKept) text_ += c;
    // Counts dropped characters too; only an LF sets it back to 0.
    ++line_length_;
  }
}

DorInfo ParseDorInfo(std::string_view file_text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < file_text.size() && lines.size() < 12) {
    size_t end = file_text.find('\n', start);
    std::string_view line = file_text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  auto line = [&](size_t number, size_t length) {
    // number counts from 1; a line the file lacks reads as empty text.
    if (number > lines.size()) return std::string();
    return std::string(lines[number - 1].substr(0, length));
  };
  DorInfo info;
  info.port_name = line(4, 40);
  // "COM1" gives port 1, while "COM" is too short and counts as damaged.
  if (info.port_name.size() >= 4 && info.port_name[3] >= '0' && info.port_name[3] <= '9') {
    info.port_number = static_cast<int16_t>(info.port_name[3] - '0');
  } else {
    info.port_line_damaged = true;
    info.port_number = 1;
  }
  info.speed_line = line(5, 40);
  info.city = ProperCase(line(9, 40));
  info.security_level = line(11, 60);
  info.minutes_left = line(12, 40);
  return info;
}

}  // namespace door
