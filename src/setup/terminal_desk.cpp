#include "setup/terminal_desk.h"

#include <poll.h>
#include <unistd.h>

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
  while (!bytes.empty()) {
    ssize_t n = write(output_fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{output_fd_, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      host::IoErrorStop("write", "the terminal", errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void TerminalDeskIo::Present(const screen::TextScreen& screen) {
  last_screen_ = &screen;
  if (!too_small_) Send(renderer_.Frame(screen));
}

bool TerminalDeskIo::CharacterWithin(int timeout_ms) {
  if (!pending_.empty() || decoder_.HasKey() || decoder_.Pending()) return true;
  pollfd p{input_fd_, POLLIN, 0};
  for (;;) {
    const int ready = poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    // A terminal gone or failing is for the read to report.
    return ready != 0;
  }
}

uint8_t TerminalDeskIo::ReadCharacter() {
  while (pending_.empty()) {
    if (decoder_.HasKey()) {
      for (char c : screen::KeyBytes(decoder_.TakeKey())) pending_.push_back(static_cast<uint8_t>(c));
      continue;
    }
    // Waiting blocks in poll(); only a held escape sequence has a deadline.
    pollfd p[2] = {{input_fd_, POLLIN, 0}, {resize_fd_, POLLIN, 0}};
    int ready = poll(p, resize_fd_ >= 0 ? 2 : 1, decoder_.Pending() ? screen::kEscapeTimeoutMs : -1);
    const int poll_error = errno;
    if (host::TakeWindowSizeChange()) CheckSize();
    if (ready < 0) {
      if (poll_error == EINTR) continue;
      host::IoErrorStop("read", "the terminal", poll_error);
    }
    if (ready == 0) {
      decoder_.TimedOut();
      continue;
    }
    if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buffer[256];
    ssize_t n = read(input_fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // The terminal went away: nothing more can be asked, so the run ends
    // here without saving, as an error.
    if (n <= 0) host::IoErrorStop("read", "the terminal", n == 0 ? EIO : errno);
    // Keys typed while the screen cannot be shown would act unseen.
    if (too_small_) continue;
    decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
  uint8_t c = pending_.front();
  pending_.pop_front();
  return c;
}

}  // namespace setup
