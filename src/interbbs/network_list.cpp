/*
 * Turns the network list's text into directories and board entries, and finds the own board among
 * them. LineReader hands out one line at a time, and ParseNetworkList relies purely on line
 * position, so even ignored lines must be consumed. Missing lines at the end read as empty text,
 * which leaves a cut-off last entry with empty fields.
 */
#include "interbbs/network_list.h"

#include "host/file.h"
#include "records/text.h"

namespace interbbs {

namespace {

class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {
    size_t eof = text_.find('\x1a');
    if (eof != std::string_view::npos) text_ = text_.substr(0, eof);
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  // The next line cut to limit characters, without its ending, trailing CRs
  // and blanks; an empty text at the end of the file.
  std::string Next(size_t limit) {
    if (AtEnd()) return {};
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view line = text_.substr(pos_, end - pos_);
    // The position moves past the whole line before the cut, so the excess of a long line is
    // dropped and not read as the next value. After a last line without an ending it lies one past
    // the text, which AtEnd allows for.
    pos_ = end + 1;
    line = line.substr(0, limit);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    return std::string(line);
  }
  // True when only empty lines (or nothing) remain.
  bool OnlyBlankLinesLeft() const {
    for (size_t i = pos_; i < text_.size(); ++i)
      if (text_[i] != '\r' && text_[i] != '\n' && text_[i] != ' ' && text_[i] != '\t') return false;
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

// Blanks around the number and one leading sign are accepted; a sign alone gives 0, as does a
// character that is no digit.
int16_t BoardNumberValue(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
    // Stopping here keeps v small however many digits follow. 32768 itself must pass, because
    // "-32768" is valid; without the minus sign the range check below turns it into 0.
    if (v > 32768) return 0;
  }
  if (negative) v = -v;
  if (v < -32768 || v > 32767) return 0;
  return static_cast<int16_t>(v);
}

NetworkList ParseNetworkList(std::string_view text) {
  NetworkList list;
  LineReader lines(text);
  list.InboundDir = lines.Next(255);
  list.NetmailDir = lines.Next(255);
  lines.Next(60);
  // Blank lines after the last entry do not make an empty board.
  while (!lines.OnlyBlankLinesLeft()) {
    BoardEntry entry;
    entry.Number = BoardNumberValue(lines.Next(255));
    entry.Name = lines.Next(255);
    entry.Address = lines.Next(255);
    lines.Next(60);
    list.Boards.push_back(std::move(entry));
  }
  return list;
}

std::optional<NetworkList> ReadNetworkList(std::string_view dos_path) {
  auto file = host::BinaryFile::TryOpen(dos_path, host::Access::ReadOnly);
  if (!file) return std::nullopt;
  std::string text(file->Size(), '\0');
  file->ReadAt(0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()));
  return ParseNetworkList(text);
}

std::optional<size_t> FindOwnBoard(const NetworkList& list, std::string_view bbs_name, OwnBoardMatch which) {
  // Trailing blanks are no part of a name on either side.
  while (!bbs_name.empty() && bbs_name.back() == ' ') bbs_name.remove_suffix(1);
  std::string own = records::Capitals(bbs_name);
  std::optional<size_t> found;
  for (size_t i = 0; i < list.Boards.size(); ++i) {
    if (records::Capitals(list.Boards[i].Name) != own) continue;
    found = i;
    // Without this stop a later match replaces the earlier one. With boards "A", "B", "a" and the
    // name "a", First gives 0 and Last gives 2.
    if (which == OwnBoardMatch::First) break;
  }
  return found;
}

}  // namespace interbbs
