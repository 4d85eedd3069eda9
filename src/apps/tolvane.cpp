// tolvane: the door, started by the BBS for one caller on one node.

#include <string>
#include <vector>

#include "door/door.h"
#include "door/random.h"
#include "door/startup.h"
#include "doorkit/door_io.h"
#include "host/clock.h"
#include "host/env.h"
#include "host/exit.h"

int main(int argc, char** argv) {
  host::SystemClock clock;
  door::UniformRandom random(static_cast<uint32_t>(clock.MonotonicMs()));
  std::vector<std::string> parameters(argv + 1, argv + argc);
  try {
    doorkit::DoorIo io(clock);
    door::Door session(io, clock, random);
    return door::RunDoor(session, parameters, host::GetEnv("TOLVN"));
  } catch (const host::ProgramExit& exit) {
    return exit.code();
  }
}
