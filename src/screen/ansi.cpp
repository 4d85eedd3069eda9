/*
 * Bytes pass through a three-state machine: in the ground state they are written to the screen,
 * ESC leads to the escape state, and ESC [ to the CSI state, where parameters gather in fixed
 * slots until a final byte hands them to Dispatch. Dispatch turns them into cursor, erase and
 * colour calls on the TextScreen, which holds the cursor and the current attribute; the
 * interpreter keeps only parser state. AnsiColourSequence goes the other way, from an attribute to
 * the bytes that select it.
 */
#include "screen/ansi.h"

#include <algorithm>

namespace screen {

namespace {

// Without: the attribute with these bits cleared.
constexpr uint8_t Without(uint8_t attribute, uint8_t bits) { return static_cast<uint8_t>(attribute & ~bits); }

}  // namespace

void AnsiInterpreter::Feed(std::string_view bytes) {
  for (char ch : bytes) Feed(static_cast<uint8_t>(ch));
}

// -1 marks a slot as not given, so that Parameter can tell an omitted value from a typed 0. The
// flags must be cleared here because leaving kCsi does not clear them.
void AnsiInterpreter::StartCsi() {
  state_ = State::kCsi;
  std::fill(std::begin(parameters_), std::end(parameters_), -1);
  parameter_count_ = 0;
  private_marker_ = false;
  intermediate_ = false;
  overflow_ = false;
}

void AnsiInterpreter::Feed(uint8_t byte) {
  switch (state_) {
    case State::kGround:
      if (byte == 0x1B)
        state_ = State::kEscape;
      else
        screen_.Write(byte);
      return;

    case State::kEscape:
      if (byte == '[') {
        StartCsi();
      } else if (byte == 0x1B) {
        // ESC ESC: the first is dropped, the second starts afresh.
      } else if (byte >= 0x20 && byte <= 0x7E) {
        // A two-byte escape. DEC save / restore of the cursor is kept; the
        // rest mean nothing on a PC screen.
        if (byte == '7') screen_.SaveCursor();
        if (byte == '8') screen_.RestoreCursor();
        state_ = State::kGround;
      } else {
        // A control or high byte ends the escape and is itself written; only the ESC is lost.
        state_ = State::kGround;
        screen_.Write(byte);
      }
      return;

    case State::kCsi:
      if (byte >= '0' && byte <= '9') {
        // The first digit opens slot 0; without this the index below would be -1.
        if (parameter_count_ == 0) parameter_count_ = 1;
        // Parameters beyond the last slot are parsed and dropped.
        if (!overflow_) {
          int& p = parameters_[parameter_count_ - 1];
          int digit = byte - '0';
          // Capping at each digit keeps p * 10 + digit at 99999 or less, so a long run of digits
          // cannot overflow the int.
          p = (p < 0) ? digit : std::min(p * 10 + digit, kParameterCeiling);
        }
      } else if (byte == ';' || byte == ':') {
        // A leading separator leaves slot 0 empty: ";5H" has two parameters, the first still -1,
        // and goes to row 1, column 5.
        if (parameter_count_ == 0) parameter_count_ = 1;
        // Once all 16 slots are begun, a further separator sets the flag, so that later digits are
        // not added to the last slot.
        if (parameter_count_ < kMaxParameters)
          ++parameter_count_;
        else
          overflow_ = true;
      } else if (byte >= 0x3C && byte <= 0x3F) {
        private_marker_ = true;
      } else if (byte >= 0x20 && byte <= 0x2F) {
        intermediate_ = true;
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::kGround;
        Dispatch(byte);
      } else if (byte == 0x1B) {
        // The unfinished sequence is abandoned without a Dispatch, and this ESC begins a new one.
        state_ = State::kEscape;
      } else if (byte < 0x20) {
        // Terminals carry out a control inside a sequence and go on with it.
        if (byte == '\r' || byte == '\n' || byte == '\b' || byte == '\t') screen_.Write(byte);
      } else {
        // 0x7F and high characters cannot occur in a sequence: it is broken.
        state_ = State::kGround;
        screen_.Write(byte);
      }
      return;
  }
}

// A slot never begun and a slot left empty both give the fallback, so "5H" and "5;H" act alike.
int AnsiInterpreter::Parameter(int index, int fallback) const {
  if (index >= parameter_count_) return fallback;
  int p = parameters_[index];
  return p < 0 ? fallback : p;
}

void AnsiInterpreter::Dispatch(uint8_t final_byte) {
  if (private_marker_) {
    if (intermediate_ || parameter_count_ != 1 || Parameter(0, 0) != 25) return;
    if (final_byte == 'h') screen_.SetCursorVisible(true);
    if (final_byte == 'l') screen_.SetCursorVisible(false);
    return;
  }
  if (intermediate_) return;

  // A count or position of 0 means 1, as on every ANSI terminal.
  auto count = [this](int index) { return std::max(Parameter(index, 1), 1); };
  Position at = screen_.Cursor();
  switch (final_byte) {
    case 'H':
    case 'f':
      screen_.GoTo(count(0), count(1));
      break;
    case 'A':
      // No bound is checked here: a count can reach 9999, so the target may be negative or far
      // past the window, and stopping at the edge rests on SetCursor.
      screen_.SetCursor({at.row - count(0), at.column});
      break;
    case 'B':
      screen_.SetCursor({at.row + count(0), at.column});
      break;
    case 'C':
      screen_.SetCursor({at.row, at.column + count(0)});
      break;
    case 'D':
      screen_.SetCursor({at.row, at.column - count(0)});
      break;
    case 'J':
      switch (Parameter(0, 0)) {
        case 0: screen_.ClearToEndOfWindow(); break;
        case 1: screen_.ClearToStartOfWindow(); break;
        case 2: screen_.ClearWindow(); break;
        default: break;
      }
      break;
    case 'K':
      switch (Parameter(0, 0)) {
        case 0: screen_.ClearToEndOfLine(); break;
        case 1: screen_.ClearToStartOfLine(); break;
        case 2: screen_.ClearLine(); break;
        default: break;
      }
      break;
    case 'm':
      SelectGraphicRendition();
      break;
    case 's':
      // Only the bare form acts; even "CSI ; s" has a parameter count above 0 and does nothing.
      if (parameter_count_ == 0) screen_.SaveCursor();
      break;
    case 'u':
      if (parameter_count_ == 0) screen_.RestoreCursor();
      break;
    default:
      break;
  }
}

// The parameters are applied from left to right to a copy, which is stored once at the end, so
// "1;0" ends at the default and "0;1" ends bright. Bits 0-2 are the foreground, bit 3 its bright
// bit, bits 4-6 the background. Unknown numbers change nothing.
void AnsiInterpreter::SelectGraphicRendition() {
  uint8_t a = screen_.CurrentAttribute();
  const bool bright_backgrounds = screen_.BrightBackgrounds();
  // A bare "CSI m" has no parameters; one pass with the fallback 0 makes it a reset.
  const int n = std::max(parameter_count_, 1);
  for (int i = 0; i < n; ++i) {
    int p = Parameter(i, 0);
    if (p == 0) {
      a = kDefaultAttribute;
    } else if (p == 1) {
      a |= 0x08;
    } else if (p == 22) {
      a = Without(a, 0x08);
    } else if (p == 5 || p == 6) {
      a |= 0x80;
    } else if (p == 25) {
      a = Without(a, 0x80);
    } else if (p >= 30 && p <= 37) {
      // Bit 3 is left alone, so "1;31" and "31;1" agree: ANSI red 1 becomes PC red 4, and with the
      // bright bit the low half is 0x0C.
      a = static_cast<uint8_t>((a & ~0x07) | (PcToAnsiColour(p - 30) & 7));
    } else if (p == 39) {
      a = static_cast<uint8_t>((a & ~0x07) | 0x07);
    } else if (p >= 90 && p <= 97) {
      a = static_cast<uint8_t>((a & ~0x0F) | 0x08 | (PcToAnsiColour(p - 90) & 7));
    } else if (p >= 40 && p <= 47) {
      // 44 is ANSI blue 4, PC blue 1, and so puts 0x10 into bits 4-6.
      a = static_cast<uint8_t>((a & ~0x70) | ((PcToAnsiColour(p - 40) & 7) << 4));
      // With bright backgrounds bit 7 is the background's bright bit.
      if (bright_backgrounds) a = Without(a, 0x80);
    } else if (p == 49) {
      a = Without(a, 0x70);
      if (bright_backgrounds) a = Without(a, 0x80);
    } else if (p >= 100 && p <= 107) {
      a = static_cast<uint8_t>((a & ~0x70) | 0x80 | ((PcToAnsiColour(p - 100) & 7) << 4));
    }
  }
  screen_.SetAttribute(a);
}

// The leading 0 drops whatever colours were in force, so only set bits need a code. For 0x4B, bit
// 3 gives "1;", cyan 3 becomes "36" and red 4 becomes "41": ESC[0;1;36;41m.
std::string AnsiColourSequence(uint8_t attribute) {
  std::string s = "\x1b[0;";
  if (attribute & 0x08) s += "1;";
  if (attribute & 0x80) s += "5;";
  s += static_cast<char>('3');
  s += static_cast<char>('0' + PcToAnsiColour(attribute & 7));
  s += ";4";
  s += static_cast<char>('0' + PcToAnsiColour((attribute >> 4) & 7));
  s += 'm';
  return s;
}

}  // namespace screen
