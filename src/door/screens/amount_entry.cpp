/*
 * Reads an amount in a field sized from the room, keeping the typed text beside its value.
 */
#include "door/screens/amount_entry.h"

#include "door/screens/conventions.h"

namespace door {

AmountAnswer AmountEntry(ScreenContext& context, uint32_t room) {
  AmountAnswer answer;
  answer.typed = InputField(context, static_cast<size_t>(AmountFieldWidth(room)), false);
  answer.value = AmountValue(answer.typed);
  return answer;
}

}  // namespace door
