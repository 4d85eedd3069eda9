#include "screen/key_decoder.h"

#include "host/test_fault.h"
#include "screen/cp437.h"

namespace screen {

namespace {

constexpr uint8_t kEsc = 0x1B;

// The PC's scan codes of the letters, as Alt and the letter gives them.
constexpr uint8_t kAltLetterScan[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A-M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N-Z
};

// The extended key of ESC [ n ~, or 0 when there is none.
uint8_t TildeKeyScan(int n) {
  switch (n) {
    case 1: case 7: return 71;  // Home (xterm, rxvt)
    case 2: return 82;          // Ins
    case 3: return 83;          // Del
    case 4: case 8: return 79;  // End
    case 5: return 73;          // PgUp
    case 6: return 81;          // PgDn
    case 11: case 12: case 13: case 14: case 15: return static_cast<uint8_t>(59 + n - 11);  // F1-F5
    case 17: case 18: case 19: case 20: case 21: return static_cast<uint8_t>(64 + n - 17);  // F6-F10
    case 23: return 133;        // F11
    case 24: return 134;        // F12
    default: return 0;
  }
}

// The extended key of a final letter after ESC [ or ESC O, or 0.
uint8_t LetterKeyScan(uint8_t final_byte, bool ss3) {
  switch (final_byte) {
    case 'A': return 72;
    case 'B': return 80;
    case 'C': return 77;
    case 'D': return 75;
    case 'H': return 71;
    case 'F': return 79;
    case 'Z': return ss3 ? 0 : 15;  // Shift-Tab
    case 'P': return ss3 ? 59 : 0;  // F1-F4 as SS3 sends them
    case 'Q': return ss3 ? 60 : 0;
    case 'R': return ss3 ? 61 : 0;
    case 'S': return ss3 ? 62 : 0;
    default: return 0;
  }
}

}  // namespace

Key KeyDecoder::TakeKey() {
  if (keys_.empty()) return Key{};
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Feed(std::string_view bytes) {
  for (char ch : bytes) Feed(static_cast<uint8_t>(ch));
}

void KeyDecoder::Plain(uint8_t byte) {
  if (byte == 0x7F)
    keys_.push_back(PlainKey(8, KeySide::Local));
  else if (byte == 0x00)
    Extended(3);
  else
    keys_.push_back(PlainKey(byte, KeySide::Local));
}

void KeyDecoder::Ground(uint8_t byte) {
  if (byte == kEsc) {
    held_.assign(1, static_cast<char>(byte));
    state_ = State::kEscape;
    return;
  }
  if (byte >= 0x80) {
    DecodeUtf8Lead(byte);
    return;
  }
  Plain(byte);
}

void KeyDecoder::DecodeUtf8Lead(uint8_t byte) {
  size_t length = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0) {
    Plain(byte);  // not a UTF-8 lead byte: the terminal's own code page
    return;
  }
  held_.assign(1, static_cast<char>(byte));
  utf8_length_ = length;
  state_ = State::kUtf8;
}

void KeyDecoder::FinishUtf8() {
  Utf8Decoded d = DecodeUtf8(held_);
  std::string bytes = held_;
  DropSequence();
  if (d.code_point && d.length == bytes.size()) {
    if (auto b = UnicodeToCp437(*d.code_point)) Plain(*b);
    return;
  }
  // Not UTF-8 after all: the bytes as they came.
  for (char ch : bytes) Plain(static_cast<uint8_t>(ch));
}

void KeyDecoder::FinishCsi(uint8_t final_byte) {
  // held_ is ESC [ and the parameter and intermediate bytes.
  std::string_view body = std::string_view(held_).substr(2);
  DropSequence();
  uint8_t scan = 0;
  if (final_byte == '~') {
    int n = 0;
    size_t i = 0;
    for (; i < body.size() && body[i] >= '0' && body[i] <= '9' && n < 1000; ++i) n = n * 10 + (body[i] - '0');
    if (i > 0) scan = TildeKeyScan(n);
  } else {
    scan = LetterKeyScan(final_byte, false);
  }
  if (scan) Extended(scan);
}

void KeyDecoder::Feed(uint8_t byte) {
  host::TestFault("key");
  switch (state_) {
    case State::kGround:
      Ground(byte);
      return;

    case State::kEscape:
      if (byte == '[') {
        held_ += static_cast<char>(byte);
        state_ = State::kCsi;
      } else if (byte == 'O') {
        held_ += static_cast<char>(byte);
        state_ = State::kSs3;
      } else if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) {
        DropSequence();
        Extended(kAltLetterScan[(byte | 0x20) - 'a']);
      } else {
        // ESC and a byte that starts nothing: Esc, then that byte afresh.
        DropSequence();
        Plain(kEsc);
        Ground(byte);
      }
      return;

    case State::kCsi:
      if (held_.size() == 2 && byte == '[') {
        held_ += static_cast<char>(byte);
        state_ = State::kLinuxFunction;
      } else if (byte >= 0x20 && byte <= 0x3F) {
        // An overlong sequence is read to its end and then dropped.
        if (held_.size() < kMaxSequence)
          held_ += static_cast<char>(byte);
        else
          overlong_ = true;
      } else if (byte >= 0x40 && byte <= 0x7E) {
        if (overlong_)
          DropSequence();
        else
          FinishCsi(byte);
      } else {
        // A byte that cannot belong to the sequence: it was no key.
        DropSequence();
        Ground(byte);
      }
      return;

    case State::kSs3:
      DropSequence();
      if (byte >= 0x40 && byte <= 0x7E) {
        if (uint8_t scan = LetterKeyScan(byte, true)) Extended(scan);
      } else {
        Ground(byte);
      }
      return;

    case State::kLinuxFunction:
      DropSequence();
      if (byte >= 'A' && byte <= 'E')
        Extended(static_cast<uint8_t>(59 + byte - 'A'));  // F1-F5 of the Linux console
      else if (!(byte >= 0x40 && byte <= 0x7E))
        Ground(byte);
      return;

    case State::kUtf8:
      if ((byte & 0xC0) != 0x80) {
        // Broken off: what was held passes unchanged, then this byte.
        std::string bytes = held_;
        DropSequence();
        for (char ch : bytes) Plain(static_cast<uint8_t>(ch));
        Ground(byte);
        return;
      }
      held_ += static_cast<char>(byte);
      if (held_.size() == utf8_length_) FinishUtf8();
      return;
  }
}

void KeyDecoder::TimedOut() {
  switch (state_) {
    case State::kGround:
      return;
    case State::kEscape:
      DropSequence();
      Plain(kEsc);
      return;
    case State::kSs3:
      // ESC O alone is what Alt and a capital O send.
      DropSequence();
      Extended(kAltLetterScan['o' - 'a']);
      return;
    case State::kUtf8: {
      std::string bytes = held_;
      DropSequence();
      for (char ch : bytes) Plain(static_cast<uint8_t>(ch));
      return;
    }
    case State::kCsi:
    case State::kLinuxFunction: {
      // Keys typed by hand, Esc and "[" and more: give them as they came.
      std::string bytes = overlong_ ? std::string() : held_;
      DropSequence();
      for (char ch : bytes) Plain(static_cast<uint8_t>(ch));
      return;
    }
  }
}

}  // namespace screen
