// tolvane: the door, started by the BBS for one caller on one node.

#include <cstdio>
#include <string>
#include <vector>

#include "door/board_check.h"
#include "door/door.h"
#include "door/rules/random.h"
#include "door/startup.h"
#include "door/usage_text.h"
#include "doorkit/door_io.h"
#include "host/clock.h"
#include "host/env.h"
#include "host/program_main.h"
#include "records/identity.h"

int main(int argc, char** argv) {
  // Before anything else: these create no file and open no log.
  if (host::AnswersStandardOption(argc, argv, {"tolvane", door::TolvaneUsage(), records::VersionText}, /*in_capitals=*/true)) return 0;
  // The health check, also as the sole argument; it changes no file.
  if (auto check = door::CheckRequestOf(std::vector<std::string>(argv + 1, argv + argc))) {
    return host::RunMain("tolvane", [&] {
      host::SystemClock clock;
      return door::RunBoardCheck(*check, host::GetEnv("TOLVN"), clock.Now());
    });
  }
  return host::RunMain("tolvane", [&] {
    host::SystemClock clock;
    door::UniformRandom random(static_cast<uint32_t>(clock.MonotonicMs()));
    std::vector<std::string> parameters(argv + 1, argv + argc);
    doorkit::DoorIo io(clock);
    // Pauses through the layer, so the screen a pause is for is sent first.
    door::Door session(io, io.OutputClock(), random);
    return door::RunDoor(session, parameters, host::GetEnv("TOLVN"));
  });
}
