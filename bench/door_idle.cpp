// door_idle: CPU time of the real door idle at the main menu. The target
// is less than 1% of one core over 30 seconds.
//
//   scripts/bench door_idle            30 s
//   build-bench/bin/bench_door_idle 5  a shorter run

#include <cstdio>
#include <cstdlib>

#include "door_board.h"

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  std::string home = door_bench::MakeBoard(100);
  auto door = door_bench::StartDoor(home);
  if (!door->WaitForOutput("ransaction", 10000)) {
    std::fprintf(stderr, "the door did not reach the main menu\n");
    door.reset();
    door_bench::RemoveBoard(home);
    return 1;
  }
  door->ReadFor(500);
  double before = door_bench::CpuSeconds(door->pid());
  door->ReadFor(seconds * 1000);
  double after = door_bench::CpuSeconds(door->pid());
  door.reset();
  door_bench::RemoveBoard(home);
  double used = after - before;
  std::printf("idle at the main menu for %d s: %.3f s of CPU, %.3f%% of one core (target < 1%%)\n", seconds, used,
              100.0 * used / seconds);
  return 0;
}
