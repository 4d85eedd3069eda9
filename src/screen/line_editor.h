#pragma once
// LineEditor: the field input behind the door's read-line, kept apart from
// the I/O so that its editing can be checked key by key without a terminal.
// Each key gives the bytes that show its effect on the caller's terminal,
// which the I/O layer sends (and carries out on the local screen).
//
// Editing: Enter (CR) ends the line. Printable 32-126 are typed, letters
// made capitals with upper_case; Backspace (and DEL) rubs out one; Ctrl-X
// all; Ctrl-Y the last word and the blank before it (blanks after the word
// go too); Tab up to five blanks, never past the maximum. At the maximum
// only Backspace, Ctrl-X, Ctrl-Y and Enter act. Extended keys, other
// control characters and bytes above 126 do nothing. A character is rubbed
// out on the screen as "\b \b".

#include <cstddef>
#include <string>

#include "screen/key.h"

namespace screen {

class LineEditor {
 public:
  LineEditor(size_t maximum, bool upper_case) : maximum_(maximum), upper_case_(upper_case) {}

  // Press: the key applied; returns the echo (empty when nothing shows).
  // After Enter the line is finished and keys change nothing.
  std::string Press(Key key);

  bool entered() const { return entered_; }
  const std::string& line() const { return line_; }

 private:
  std::string Erase(size_t count);

  size_t maximum_;
  bool upper_case_;
  std::string line_;
  bool entered_ = false;
};

}  // namespace screen
