/*
 * Cuts drop-file text into lines and fields, working in memory only. DropFileLines gathers the
 * wanted lines as pieces arrive, SplitLines finds them again in the gathered text, and
 * ParseDorInfo picks its fields by line number. SplitLines returns views into the text it was
 * given, so that text must outlive them.
 */
#include "door/drop_files.h"

#include <vector>

namespace door {

std::string ProperCase(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  for (size_t i = 0; i < s.size(); ++i) {
    // Only a blank starts a new word: "SAN JOSE" becomes "San Jose", but "STOKE-ON" becomes
    // "Stoke-on".
    if ((i == 0 || s[i - 1] == ' ') && s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 32);
  }
  return s;
}

void DropFileLines::Feed(std::string_view piece) {
  for (char c : piece) {
    if (complete()) return;
    if (c == '\n') {
      // The LF is kept even for a cut or withheld line, so later lines keep their numbers.
      text_ += c;
      ++ended_;
      line_length_ = 0;
      continue;
    }
    // ended_ + 1 is the current line's number, counted from 1, so a never_kept_ of 0 withholds
    // nothing.
    if (line_length_ < longest_ && ended_ + 1 != never_kept_) text_ += c;
    ++line_length_;
  }
}

std::vector<std::string_view> SplitLines(std::string_view text, size_t count) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size() && lines.size() < count) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string CallerNameFrom(std::string_view line) {
  std::string name(line.substr(0, kCallerNameLength));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

DorInfo ParseDorInfo(std::string_view file_text) {
  const std::vector<std::string_view> lines = SplitLines(file_text, kDorInfoLinesRead);
  auto line = [&](size_t number, size_t length) {
    if (number > lines.size()) return std::string();
    return std::string(lines[number - 1].substr(0, length));
  };
  DorInfo info;
  info.port_name = line(4, 40);
  // The length test comes first so that index 3 exists.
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
