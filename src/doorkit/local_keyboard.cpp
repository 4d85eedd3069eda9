/*
 * Remembers when an open escape sequence began, so that a lone ESC can be given up as a key after
 * a fixed wait.
 */
#include "doorkit/local_keyboard.h"

namespace doorkit {

void LocalKeyboard::Feed(std::string_view bytes, uint64_t now_ms) {
  for (char c : bytes) {
    const bool was_pending = decoder_.Pending();
    decoder_.Feed(static_cast<uint8_t>(c));
    // Later bytes of the same sequence leave the start time alone, so they don't lengthen the
    // wait.
    if (!was_pending && decoder_.Pending()) sequence_started_ms_ = now_ms;
  }
}

void LocalKeyboard::Expire(uint64_t now_ms) {
  if (!decoder_.Pending() || now_ms - sequence_started_ms_ < static_cast<uint64_t>(screen::kEscapeTimeoutMs)) return;
  decoder_.TimedOut();
}

int LocalKeyboard::PendingWaitMs(uint64_t now_ms) const {
  if (!decoder_.Pending()) return -1;
  const uint64_t waited = now_ms - sequence_started_ms_;
  const uint64_t limit = static_cast<uint64_t>(screen::kEscapeTimeoutMs);
  return waited >= limit ? 0 : static_cast<int>(limit - waited);
}

}  // namespace doorkit
