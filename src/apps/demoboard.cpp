// demoboard: creates the demo board that scripts/demo runs the door on.

#include <cstdio>

#include "door/demo_board.h"
#include "host/clock.h"
#include "host/exit.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demoboard DIRECTORY\n");
    return 2;
  }
  host::SystemClock clock;
  try {
    std::string error = door::CreateDemoBoard(argv[1], clock.Now());
    if (!error.empty()) {
      std::fprintf(stderr, "demoboard: %s\n", error.c_str());
      return 1;
    }
  } catch (const host::ProgramExit& exit) {
    return exit.code();
  }
  return 0;
}
