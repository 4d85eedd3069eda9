#pragma once
// The one-line field editor as a pure state machine over keys. Drawing is
// separate (FieldEditor in kit.h): the cells always show the working text
// followed by fill characters, with the cursor at the editing position.

#include <cstddef>
#include <string>

#include "setup/keys.h"

namespace setup {

struct FieldState {
  std::string text;     // the working copy
  size_t length = 0;    // cells of the field; the text never grows beyond it
  size_t position = 1;  // editing position, 1 to text.size() + 1

  // StartField: the text (cut to the field) with the position behind it.
  static FieldState StartField(std::string_view text, size_t length);
};

enum class FieldOutcome { Editing, Accepted, Cancelled };

// FieldKey: applies one key. Always insert mode; Tab, the control
// characters 1-7, 10-12, 14-24, 26 and unused extended keys are ignored;
// a character typed into a full field is ignored.
FieldOutcome FieldKey(FieldState& field, Key key);

}  // namespace setup
