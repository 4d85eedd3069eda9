/*
 * Takes telnet's commands out of what arrives and doubles 0xFF in what is sent; the input side
 * works byte by byte and keeps its place between calls.
 */
#include "doorkit/telnet.h"

#include <sys/stat.h>

namespace doorkit {
namespace {

constexpr uint8_t kSe = 240;
constexpr uint8_t kSb = 250;
constexpr uint8_t kWill = 251;
constexpr uint8_t kDont = 254;
constexpr uint8_t kCr = 13;
constexpr uint8_t kNul = 0;

}  // namespace

void TelnetInput::Take(std::string_view piece, std::string& into) {
  for (const char ch : piece) {
    const auto b = static_cast<uint8_t>(ch);
    switch (state_) {
      case State::AfterCr:
        // Only a NUL right after CR is dropped. Another byte is handled as data, so CR LF keeps
        // both bytes and CR IAC still opens a command.
        state_ = State::Data;
        if (b == kNul) break;  // CR NUL is CR, already passed
        [[fallthrough]];
      case State::Data:
        if (b == kIac) {
          state_ = State::Command;
        } else {
          into += ch;
          if (b == kCr) state_ = State::AfterCr;
        }
        break;
      case State::Command:
        if (b == kIac) {
          into += ch;
          state_ = State::Data;
        } else if (b >= kWill && b <= kDont) {
          // One option byte follows these commands; unless it is consumed as well, it would reach
          // the door as typed input.
          state_ = State::Option;
        } else if (b == kSb) {
          state_ = State::Subnegotiation;
        } else {
          state_ = State::Data;
        }
        break;
      case State::Option:
        state_ = State::Data;
        break;
      case State::Subnegotiation:
        if (b == kIac) state_ = State::SubnegotiationIac;
        break;
      case State::SubnegotiationIac:
        // IAC SE ends it; IAC IAC is a data byte inside it, skipped too.
        state_ = b == kSe ? State::Data : State::Subnegotiation;
        break;
    }
  }
}

std::string EscapeTelnetOutput(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    out += ch;
    if (static_cast<uint8_t>(ch) == kIac) out += ch;
  }
  return out;
}

bool IsOpenSocket(int fd) {
  // A number that isn't open makes fstat fail.
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace doorkit
