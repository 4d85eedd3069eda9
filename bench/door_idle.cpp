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
  door_bench::Running door = door_bench::StartDoor(home);
  if (!door_bench::WaitFor(door, "ransaction", 10000)) {
    std::fprintf(stderr, "the door did not reach the main menu\n");
    door_bench::Stop(door);
    door_bench::RemoveBoard(home);
    return 1;
  }
  door_bench::Drain(door, 500);
  double before = door_bench::CpuSeconds(door.pid);
  door_bench::Drain(door, seconds * 1000);
  double after = door_bench::CpuSeconds(door.pid);
  door_bench::Stop(door);
  door_bench::RemoveBoard(home);
  double used = after - before;
  std::printf("idle at the main menu for %d s: %.3f s of CPU, %.3f%% of one core (target < 1%%)\n", seconds, used,
              100.0 * used / seconds);
  return 0;
}
