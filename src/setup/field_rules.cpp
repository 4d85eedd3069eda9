/*
 * Edits one line of text key by key, without drawing or reading input itself. StartField makes the
 * state and FieldKey changes it, answering Editing until Enter or Esc ends the field. Esc leaves
 * the edited text in the state, so dropping it is up to the caller.
 */
#include "setup/field_rules.h"

namespace setup {

FieldState FieldState::StartField(std::string_view text, size_t length) {
  FieldState f;
  f.text = std::string(text.substr(0, length));
  f.length = length;
  f.position = f.text.size() + 1;
  return f;
}

namespace {

bool IgnoredControl(uint8_t c) {
  // Backspace, Enter, Ctrl-Y and Esc (8, 13, 25 and 27) are left out because FieldKey acts on them
  // first.
  return (c >= 1 && c <= 7) || c == 9 || (c >= 10 && c <= 12) || (c >= 14 && c <= 24) || c == 26;
}

}  // namespace

FieldOutcome FieldKey(FieldState& f, Key key) {
  if (key.extended) {
    switch (key.scan) {
      case kLeftCode:
        if (f.position > 1) --f.position;
        break;
      case kRightCode:
        if (f.position <= f.text.size()) ++f.position;
        break;
      case kHomeCode:
        f.position = 1;
        break;
      case kEndCode:
        f.position = f.text.size() + 1;
        break;
      case kDelCode:
        if (f.position <= f.text.size()) f.text.erase(f.position - 1, 1);
        break;
      default:
        break;
    }
    return FieldOutcome::Editing;
  }
  uint8_t c = key.code;
  if (c == 13) return FieldOutcome::Accepted;
  if (c == 27) return FieldOutcome::Cancelled;
  if (c == 8) {
    if (f.position > 1) {
      // Positions count from 1, so the character before the cursor has index position - 2: in
      // "ABC" at position 4, index 2 goes, the C.
      f.text.erase(f.position - 2, 1);
      --f.position;
    }
    return FieldOutcome::Editing;
  }
  if (c == 25) {
    f.text.clear();
    f.position = 1;
    return FieldOutcome::Editing;
  }
  if (IgnoredControl(c)) return FieldOutcome::Editing;
  if (f.text.size() < f.length) {
    f.text.insert(f.text.begin() + static_cast<std::ptrdiff_t>(f.position - 1), static_cast<char>(c));
    ++f.position;
  }
  return FieldOutcome::Editing;
}

}  // namespace setup
