#pragma once
// LocalKeyboard: the keys of the sysop's keyboard. The bytes a terminal
// sends are decoded into keys (escape sequences into extended codes);
// an ESC with nothing after it for a moment is the Esc key. Only the local
// keyboard goes through here: the caller's bytes are never decoded.

#include <cstdint>
#include <string_view>

#include "doorkit/key.h"
#include "screen/key_decoder.h"

namespace doorkit {

class LocalKeyboard {
 public:
  // Feed: bytes from the terminal, arrived at now_ms (monotonic).
  void Feed(std::string_view bytes, uint64_t now_ms);
  // Expire: a sequence begun screen::kEscapeTimeoutMs or more ago and still open is
  // given up: its bytes become keys (a lone ESC is Esc).
  void Expire(uint64_t now_ms);
  // PendingWaitMs: milliseconds left before an open sequence expires, or -1
  // when none is open.
  int PendingWaitMs(uint64_t now_ms) const;

  bool HasKey() const { return decoder_.HasKey(); }
  // Take: the oldest key, from the local side; Key{} when there is none.
  Key Take() { return decoder_.TakeKey(); }

 private:
  screen::KeyDecoder decoder_;
  uint64_t sequence_started_ms_ = 0;
};

}  // namespace doorkit
