/*
 * Turns the home-directory variable and the start-up parameters into ready values without touching
 * a file. Both directory texts pass through the same steps of capitals, cut and separator, and the
 * node number goes through WholeNumber. Bad input raises no error: it becomes empty text or 0, or
 * is skipped.
 */
#include "door/command_line.h"

#include "host/path.h"
#include "records/text.h"

namespace door {

std::string HomeDirectoryFrom(const std::optional<std::string>& tolvn) {
  if (!tolvn || tolvn->empty()) return "";
  std::string home = records::Capitals(std::string_view(*tolvn).substr(0, 255));
  return host::AppendSeparator(home);
}

int32_t WholeNumber(std::string_view text, int32_t low, int32_t high) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t end = text.size();
  while (end > i && text[end - 1] == ' ') --end;  // the BBS may pad its lines
  if (i == end) return 0;
  int64_t value = 0;
  for (; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
    if (value > 0x7FFFFFFF) return 0;
  }
  if (negative) value = -value;
  if (value < low || value > high) return 0;
  return static_cast<int32_t>(value);
}

CommandLine ParseCommandLine(const std::vector<std::string>& parameters) {
  CommandLine line;
  for (const std::string& given : parameters) {
    std::string p = records::Capitals(std::string_view(given).substr(0, 60));
    if (p.empty() || (p[0] != '/' && p[0] != '-')) continue;
    std::string_view name = std::string_view(p).substr(1);
    if (name.starts_with("D:")) {
      line.drop_file_directory = host::AppendSeparator(std::string_view(p).substr(3));
    } else if (p.find('M') == 1) {
      line.maintenance = true;
      break;
    } else if (name.starts_with("N:")) {
      // A bare "/N:" or "/N:40000" (above 32767) gives node 0, not the default 1; a later "/N:"
      // replaces an earlier one.
      line.node_number = static_cast<int16_t>(WholeNumber(name.substr(2), -32768, 32767));
    }
  }
  return line;
}

}  // namespace door
