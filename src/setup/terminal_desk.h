#pragma once
// TerminalDeskIo: setdesk's screen and keys on the sysop's terminal: raw
// mode and the alternate screen for its lifetime (always given back, also
// after a fatal error or signal), the screen model drawn through the
// renderer, and terminal key sequences decoded into DOS key codes.
//
// A change of the terminal's size redraws the whole screen. A terminal
// smaller than 80x25 shows a one-line notice instead, and keys typed then
// are dropped, until it is large enough again.

#include <deque>

#include "host/terminal.h"
#include "screen/key_decoder.h"
#include "screen/renderer.h"
#include "setup/kit.h"

namespace setup {

class TerminalDeskIo final : public DeskIo {
 public:
  TerminalDeskIo(int input_fd, int output_fd);
  ~TerminalDeskIo() override;

  uint8_t ReadCharacter() override;
  bool CharacterWithin(int timeout_ms) override;
  void Present(const screen::TextScreen& screen) override;

 private:
  void Send(std::string_view bytes);
  // CheckSize: the notice, or the whole screen, for the terminal's size.
  void CheckSize();

  int input_fd_;
  int output_fd_;
  host::RawTerminal raw_;
  screen::Renderer renderer_;
  screen::KeyDecoder decoder_;
  std::deque<uint8_t> pending_;
  int resize_fd_ = -1;
  bool too_small_ = false;
  const screen::TextScreen* last_screen_ = nullptr;  // the Desk's, which outlives every read
};

}  // namespace setup
