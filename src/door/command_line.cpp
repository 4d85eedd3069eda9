/*
 * Turns the text of the environment, the drop files and the parameters into checked values, with
 * no I/O. CountFrom does the digit work, NumberWithin adds blanks, sign and range, and WholeNumber
 * flattens a refusal to 0 for ParseCommandLine's node number. Nothing here reports an error.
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

std::optional<int64_t> CountFrom(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Tested before multiplying, so value never overflows: after 922337203685477580 a 7 still
    // fits, an 8 is refused.
    if (value > (INT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<int64_t> NumberWithin(std::string_view text, int64_t low, int64_t high) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // Takes one sign at most; in "+-5" or "- 5" the rest reaches CountFrom, which refuses it.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t end = text.size();
  while (end > i && text[end - 1] == ' ') --end;  // the BBS may pad its lines
  if (i == end) return std::nullopt;
  const std::optional<int64_t> magnitude = CountFrom(text.substr(i, end - i));
  if (!magnitude) return std::nullopt;
  // Negating cannot overflow, since the magnitude is at most 2^63 - 1.
  const int64_t value = negative ? -*magnitude : *magnitude;
  if (value < low || value > high) return std::nullopt;
  return value;
}

int32_t WholeNumber(std::string_view text, int32_t low, int32_t high) {
  return static_cast<int32_t>(NumberWithin(text, low, high).value_or(0));
}

CommandLine ParseCommandLine(const std::vector<std::string>& parameters) {
  CommandLine line;
  for (const std::string& given : parameters) {
    // The cut counts the switch's own name, so "/HOST:" leaves 54 characters for its value.
    std::string p = records::Capitals(std::string_view(given).substr(0, 60));
    if (p.empty() || (p[0] != '/' && p[0] != '-')) continue;
    std::string_view name = std::string_view(p).substr(1);
    if (name.starts_with("D:")) {
      line.drop_file_directory = host::AppendSeparator(std::string_view(p).substr(3));
    } else if (p.find('M') == 1) {
      line.maintenance = true;
      break;
    } else if (name.starts_with("N:")) {
      // The bounds make the narrowing lossless; "/N:40000" stores 0, not the default 1.
      line.node_number = static_cast<int16_t>(WholeNumber(name.substr(2), -32768, 32767));
    } else if (name.starts_with("HOST:")) {
      line.host = std::string(name.substr(5));
    } else if (name.starts_with("BANK:")) {
      line.bank = std::string(name.substr(5));
    } else if (name.starts_with("CREDITS:")) {
      line.credits = std::string(name.substr(8));
    }
  }
  return line;
}

}  // namespace door
