#pragma once
// KeyDecoder: the bytes a terminal sends for the sysop's keys, turned into
// the keys a DOS program reads: a character, or an extended key (the BIOS's
// 0 followed by a scan code). Only the sysop's own terminal is decoded (the
// caller's bytes never are), so every key it gives is a KeySide::Local one.
//
//   Up ESC[A / ESC OA 72      Home ESC[H ESC[1~ ESC OH 71   PgUp ESC[5~ 73
//   Down ESC[B / ESC OB 80    End ESC[F ESC[4~ ESC OF 79    PgDn ESC[6~ 81
//   Right ESC[C / ESC OC 77   Ins ESC[2~ 82                 Del ESC[3~ 83
//   Left ESC[D / ESC OD 75    F1-F10 59-68, F11 133, F12 134, Shift-Tab 15
//   Alt and a letter: ESC and the letter (either case), Alt-C ESC c 46
// Modifier parameters (ESC[1;5A) are ignored: the base key is given.
// DEL (127) is Backspace (8). A NUL byte (Ctrl-@) is the extended key 3, as
// on a PC, so that a key's 0 is never mistaken for a character.
// UTF-8 characters become their code page 437 byte and are dropped when
// there is none; bytes that are not UTF-8 pass through unchanged (a terminal
// that sends code page 437 or Latin-1).
//
// A lone ESC cannot be told from the start of a sequence by its bytes. While
// Pending() is true the caller waits for more (about kEscapeTimeoutMs) and
// calls TimedOut() when nothing came: a lone ESC is then Esc (27), and an
// unfinished sequence gives its bytes as plain keys. Unknown complete
// sequences give no key at all.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "screen/key.h"

namespace screen {

inline constexpr int kEscapeTimeoutMs = 50;

class KeyDecoder {
 public:
  void Feed(std::string_view bytes);
  void Feed(uint8_t byte);

  // Pending: bytes of an unfinished sequence are held.
  bool Pending() const { return state_ != State::kGround; }
  // TimedOut: no further byte came; the held bytes are decided.
  void TimedOut();

  bool HasKey() const { return !keys_.empty(); }
  // TakeKey: the oldest decoded key; Key{} when there is none.
  Key TakeKey();

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction, kUtf8 };
  // A sequence longer than this is no key; it is dropped.
  static constexpr size_t kMaxSequence = 16;

  void Ground(uint8_t byte);
  void DecodeUtf8Lead(uint8_t byte);
  void Plain(uint8_t byte);
  void Extended(uint8_t scan) { keys_.push_back(ExtendedKey(scan, KeySide::Local)); }
  void FinishCsi(uint8_t final_byte);
  void FinishUtf8();
  void DropSequence() {
    held_.clear();
    overlong_ = false;
    state_ = State::kGround;
  }

  State state_ = State::kGround;
  std::string held_;        // the bytes of the unfinished sequence
  size_t utf8_length_ = 0;  // the length the UTF-8 lead byte announced
  bool overlong_ = false;   // a sequence grew past kMaxSequence
  std::deque<Key> keys_;
};

}  // namespace screen
