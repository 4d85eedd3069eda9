#pragma once
// The network list "Farlink.Cfg": a text file the sysop writes by hand.
//
//   line 1      InboundDir, where the mailer leaves received files (255)
//   line 2      NetmailDir, the *.MSG netmail directory (255)
//   line 3      ignored (60)
//   then, to the end of the file, one BoardEntry of four lines:
//               network number (255), name (255), address zone:net/node
//               (255), ignored (60)
// Longer lines are cut at the length in brackets. Lines end in CR LF or LF
// alone; a trailing CR and trailing blanks are not part of a value. A DOS
// end-of-file mark (Ctrl-Z) ends the text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace interbbs {

inline constexpr std::string_view kNetworkListName = "Farlink.Cfg";

struct BoardEntry {
  int16_t Number = 0;
  std::string Name;
  std::string Address;
};

struct NetworkList {
  std::string InboundDir;
  std::string NetmailDir;
  std::vector<BoardEntry> Boards;  // in file order, the own board included
};

// BoardNumberValue: a number line as a 16-bit signed value; a line that is
// not a decimal number, or one out of range, gives 0.
int16_t BoardNumberValue(std::string_view line);

// ParseNetworkList: the list from the file's text.
NetworkList ParseNetworkList(std::string_view text);

// ReadNetworkList: the list from a file, or nothing when it cannot be read.
std::optional<NetworkList> ReadNetworkList(std::string_view dos_path);

// Which entry is the own board when its name occurs more than once: the
// processor takes the first, the door the last.
enum class OwnBoardMatch { First, Last };

// FindOwnBoard: the index of the entry whose name in capitals equals the
// BBS name in capitals, or nothing.
std::optional<size_t> FindOwnBoard(const NetworkList& list, std::string_view bbs_name, OwnBoardMatch which);

}  // namespace interbbs
