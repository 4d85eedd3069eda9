#pragma once
// A small simulated FidoNet mailer for tests: it carries the files that
// netmail file attaches name from one board's netmail directory to the
// inbound directory of the board the message is addressed to, and deletes
// the file once sent when the message's FLAGS kludge holds KFS. Messages
// it has sent are deleted (Kill/Sent) or marked Sent. It reads the *.msg
// files itself, so it checks the processor's netmail independently.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct SimAddress {
  uint16_t zone = 0, net = 0, node = 0;
  auto operator<=>(const SimAddress&) const = default;
};

struct CarriedFile {
  std::string message;   // the *.msg it came from
  std::string subject;   // path of the attached file
  SimAddress destination;
  bool kill_file_sent = false;
  bool delivered = false;
};

class SimMailer {
 public:
  // Board: its address, netmail directory and inbound directory.
  void AddBoard(SimAddress address, std::string netmail_dir, std::string inbound_dir);
  // Poll: sends what every board's netmail holds; returns what it carried.
  std::vector<CarriedFile> Poll();

 private:
  struct Board {
    std::string netmail;
    std::string inbound;
  };
  std::map<SimAddress, Board> boards_;
};

}  // namespace testing_support
