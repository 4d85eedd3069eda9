#pragma once
// AmountEntry: the door's amount question, shared by deposits, withdrawals,
// transfers and purchases. The screen writes its question (with the offered
// figure) first; AmountEntry then reads the amount in an input field sized
// by the room, and hands back both the text as typed (for the log line) and
// its value (for the decision).

#include <cstdint>
#include <string>

#include "door/rules/amount_rules.h"
#include "door/screens/screen_context.h"

namespace door {

struct AmountAnswer {
  std::string typed;  // exactly as the caller typed it; the log quotes this
  int64_t value = 0;  // AmountValue(typed): 0 for an empty text or a non-number
};

// AmountEntry: an input field as many characters wide as `room` has
// decimal digits (not the figure offered: a time deposit offers 5 less than
// its room), at the cursor. The value is never cut to 16 bits, so a typed
// 70000 stays larger than any room.
AmountAnswer AmountEntry(ScreenContext& context, uint32_t room);

// JudgeAnswer: the verdict on an answer for a plain room (JudgeAmount).
inline AmountVerdict JudgeAnswer(const AmountAnswer& answer, uint32_t room) {
  return JudgeAmount(answer.value, room);
}

}  // namespace door
