// AmountEntry, the door's amount question, typed at by a caller sending any
// bytes: the field never holds more characters than the room has digits,
// the answer's value is the typed text's value, and the value decides as
// the rules say. The room comes from the input's first four bytes.

#include <string>

#include "door/rules/random.h"
#include "door/screens/amount_entry.h"
#include "doorkit/door_io.h"
#include "doorkit/scripted_caller.h"
#include "fuzz_check.h"
#include "host/clock.h"
#include "host/exit.h"
#include "records/configuration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t room = fuzzing::U32At(data) % 200000;
  std::string_view keys = fuzzing::Text(data + 4, size - 4);

  host::FakeClock clock({2026, 1, 5, 10, 30, 0});
  doorkit::ScriptedCaller caller(clock);
  doorkit::DoorIo io(clock, caller.Opener());
  doorkit::StartParameters start;
  start.port = 1;
  start.caller_name = "Ann Smith";
  start.minutes_left = 45;
  io.Start(start);
  records::ConfigurationRecord configuration;
  configuration.FillCharacter = '*';
  door::UniformRandom random;
  door::ScreenContext context{io, configuration, clock, random, {}, {}};

  caller.Type(keys).Type("\r").HangUp();
  door::AmountAnswer answer;
  try {
    answer = door::AmountEntry(context, room);
  } catch (const host::ProgramExit&) {
    return 0;  // the line dropped before an Enter reached the field
  }
  FUZZ_CHECK(answer.typed.size() <= static_cast<size_t>(door::AmountFieldWidth(room)));
  FUZZ_CHECK(answer.typed.find_first_of("\r\n") == std::string::npos);
  FUZZ_CHECK(answer.value == door::AmountValue(answer.typed));
  const auto verdict = door::JudgeAnswer(answer, room);
  if (answer.value == 0) FUZZ_CHECK(verdict == door::AmountVerdict::Nothing);
  if (answer.value > 0 && answer.value <= room) FUZZ_CHECK(verdict == door::AmountVerdict::Accepted);
  if (answer.value < 0 || answer.value > room) FUZZ_CHECK(verdict == door::AmountVerdict::Refused);
  return 0;
}
