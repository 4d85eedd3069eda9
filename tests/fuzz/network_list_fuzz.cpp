// Farlink.Cfg, the sysop's hand-written network list: every value stays
// within its line's length and holds no line end; the list written out
// again reads back the same; board number lines read as the rule says; the
// own board found first and last agree with the names; a file read from
// disk gives what its text gives.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "interbbs/network_list.h"
#include "records/text.h"
#include "fuzz_check.h"
#include "scratch_dir.h"

namespace {

using interbbs::NetworkList;

// A number line: blanks around it, an optional sign, decimal digits, and
// within -32768..32767 (leading zeros allowed); anything else is 0.
int16_t ExpectedNumber(std::string_view s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return 0;
  size_t b = s.find_last_not_of(" \t\r");
  s = s.substr(a, b - a + 1);
  std::string digits(s);
  if (digits[0] == '+' || digits[0] == '-') digits.erase(0, 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  // Leading zeros change nothing ("0002" is board 2); past them, more than
  // six digits is out of range whatever they are.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  if (digits.size() > 6) return 0;
  long v = std::strtol(digits.c_str(), nullptr, 10);
  if (s[0] == '-') v = -v;
  return (v < -32768 || v > 32767) ? 0 : static_cast<int16_t>(v);
}

bool Clean(const std::string& value, size_t limit) {
  return value.size() <= limit && value.find('\n') == std::string::npos && value.find('\x1a') == std::string::npos &&
         (value.empty() || (value.back() != ' ' && value.back() != '\r'));
}

std::string Written(const NetworkList& list) {
  std::string text = list.InboundDir + "\r\n" + list.NetmailDir + "\r\nignored\r\n";
  for (const auto& board : list.Boards)
    text += std::to_string(board.Number) + "\r\n" + board.Name + "\r\n" + board.Address + "\r\nignored\r\n";
  return text;
}

bool Same(const NetworkList& a, const NetworkList& b) {
  if (a.InboundDir != b.InboundDir || a.NetmailDir != b.NetmailDir || a.Boards.size() != b.Boards.size())
    return false;
  for (size_t i = 0; i < a.Boards.size(); ++i)
    if (a.Boards[i].Number != b.Boards[i].Number || a.Boards[i].Name != b.Boards[i].Name ||
        a.Boards[i].Address != b.Boards[i].Address)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzzing::Text(data, size);
  NetworkList list = interbbs::ParseNetworkList(text);
  FUZZ_CHECK(Clean(list.InboundDir, 255) && Clean(list.NetmailDir, 255));
  for (const auto& board : list.Boards) FUZZ_CHECK(Clean(board.Name, 255) && Clean(board.Address, 255));
  FUZZ_CHECK(Same(interbbs::ParseNetworkList(Written(list)), list));

  // The first line of the text, as a number line.
  std::string_view first = text.substr(0, text.find('\n'));
  FUZZ_CHECK(interbbs::BoardNumberValue(first) == ExpectedNumber(first));

  // A BBS name taken from the last board, in other letter case.
  std::string bbs = list.Boards.empty() ? std::string(first) : list.Boards.back().Name;
  for (char& c : bbs)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  auto own_first = interbbs::FindOwnBoard(list, bbs, interbbs::OwnBoardMatch::First);
  auto own_last = interbbs::FindOwnBoard(list, bbs, interbbs::OwnBoardMatch::Last);
  FUZZ_CHECK(own_first.has_value() == own_last.has_value());
  if (own_first) {
    FUZZ_CHECK(*own_first <= *own_last);
    FUZZ_CHECK(records::Capitals(list.Boards[*own_first].Name) == records::Capitals(list.Boards[*own_last].Name));
  }
  if (!list.Boards.empty() && !bbs.empty() && bbs.back() != ' ') FUZZ_CHECK(own_last.has_value());

  static fuzzing::ScratchDir dir;
  fuzzing::WriteFile(dir / "Farlink.Cfg", fuzzing::Bytes(data, size));
  auto read = interbbs::ReadNetworkList(dir / "Farlink.Cfg");
  FUZZ_CHECK(read.has_value() && Same(*read, list));
  return 0;
}
