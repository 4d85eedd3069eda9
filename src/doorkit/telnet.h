#pragma once
// Telnet on a connection the host hands the door (DOOR32.SYS comm type 2):
// what arrives is read through TelnetInput, what is sent through
// EscapeTelnetOutput. The door negotiates nothing; the host has done that.

#include <cstdint>
#include <string>
#include <string_view>

namespace doorkit {

inline constexpr uint8_t kIac = 0xFF;

// TelnetInput: the caller's bytes with the telnet commands taken out, across
// reads of any size:
//   IAC IAC                      one 0xFF byte
//   IAC WILL/WONT/DO/DONT option skipped (3 bytes)
//   IAC SB ... IAC SE            skipped
//   IAC and any other byte       skipped
//   CR NUL                       CR
class TelnetInput {
 public:
  // Take: the data bytes of the next piece, appended to `into`.
  void Take(std::string_view piece, std::string& into);

 private:
  enum class State { Data, Command, Option, Subnegotiation, SubnegotiationIac, AfterCr };
  State state_ = State::Data;
};

// EscapeTelnetOutput: every 0xFF byte doubled.
std::string EscapeTelnetOutput(std::string_view bytes);

// WriteAll: every byte to the descriptor, waiting while it is full. False
// when the other side has gone (EPIPE, EIO, a hang-up) or has taken nothing
// for a minute.
bool WriteAll(int fd, std::string_view bytes);

// IsOpenSocket: the descriptor is open in this process and is a socket.
bool IsOpenSocket(int fd);

}  // namespace doorkit
