#include "setup/terminal_desk.h"

#include <cerrno>

#include "host/exit.h"

namespace setup {

TerminalDeskIo::TerminalDeskIo(int input_fd, int output_fd)
    : input_fd_(input_fd), output_fd_(output_fd), raw_(input_fd, /*alternate_screen=*/true) {
  // Without a terminal to put into raw mode (output to a pipe) the
  // alternate screen is still asked for, so the frames stand alone.
  if (!raw_.active()) Send(screen::kEnterAlternateScreen);
  resize_fd_ = host::WatchWindowSize();
  CheckSize();
}

void TerminalDeskIo::CheckSize() {
  std::optional<host::WindowSize> size = host::TerminalWindowSize(output_fd_);
  // Whatever the terminal showed is gone or misplaced now: the next frame
  // is drawn whole.
  renderer_.Invalidate();
  too_small_ = size && host::BelowScreenSize(*size);
  if (too_small_) {
    Send(host::SmallTerminalNotice(*size));
  } else if (last_screen_) {
    Send(renderer_.Frame(*last_screen_));
  }
}

TerminalDeskIo::~TerminalDeskIo() {
  Send(std::string(screen::kResetColours) + std::string(screen::kShowCursor));
  if (!raw_.active()) Send(screen::kLeaveAlternateScreen);
}

void TerminalDeskIo::Send(std::string_view bytes) {
  // The sysop's terminal is waited for however long it is held up.
  if (const host::FileResult sent = host::WriteAllTo(output_fd_, bytes, -1); !sent.Ok()) host::IoErrorStop(sent);
}

void TerminalDeskIo::Present(const screen::TextScreen& screen) {
  last_screen_ = &screen;
  if (!too_small_) Send(renderer_.Frame(screen));
}

bool TerminalDeskIo::CharacterWithin(int timeout_ms) {
  if (!pending_.empty() || decoder_.HasKey() || decoder_.Pending()) return true;
  for (;;) {
    const host::InputWait wait = host::WaitForInput(input_fd_, -1, timeout_ms);
    if (wait.error == EINTR) continue;
    // A terminal gone or failing is for the read to report.
    return !wait.timed_out;
  }
}

uint8_t TerminalDeskIo::ReadCharacter() {
  while (pending_.empty()) {
    if (decoder_.HasKey()) {
      for (char c : screen::KeyBytes(decoder_.TakeKey())) pending_.push_back(static_cast<uint8_t>(c));
      continue;
    }
    // Waiting blocks in poll(); only a held escape sequence has a deadline.
    const host::InputWait wait =
        host::WaitForInput(input_fd_, resize_fd_, decoder_.Pending() ? screen::kEscapeTimeoutMs : -1);
    if (host::TakeWindowSizeChange()) CheckSize();
    if (wait.error == EINTR) continue;
    if (wait.error != 0) host::IoErrorStop("read", "the terminal", wait.error);
    if (wait.timed_out) {
      decoder_.TimedOut();
      continue;
    }
    if (!wait.input) continue;
    char buffer[256];
    const long n = host::ReadSomeInput(input_fd_, buffer);
    if (n == -EINTR || n == -EAGAIN) continue;
    // The terminal went away: nothing more can be asked, so the run ends
    // here without saving, as an error.
    if (n <= 0) host::IoErrorStop("read", "the terminal", n == 0 ? EIO : static_cast<int>(-n));
    // Keys typed while the screen cannot be shown would act unseen.
    if (too_small_) continue;
    decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
  uint8_t c = pending_.front();
  pending_.pop_front();
  return c;
}

}  // namespace setup
