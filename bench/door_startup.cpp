// door_startup: from start to the main menu with a user file of 10,000
// accounts (the caller's is the last), apart from the opening screen's
// 1400 ms pause. The target is under 50 ms.
//
// Two figures: the door's own work in-process, on a fake clock whose pauses
// take no time, until its first key wait; and the real binary through a
// pseudo-terminal from exec to the menu, less the 1400 ms pause.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "door/door.h"
#include "door/startup.h"
#include "door_board.h"
#include "doorkit/scripted_caller.h"
#include "host/exit.h"

namespace {

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double InProcessRun(const std::string& home) {
  host::FakeClock clock(host::SystemClock().Now());
  doorkit::ScriptedCaller caller(clock);
  caller.Idle(1000);
  doorkit::DoorIo io(clock, caller.Opener());
  io.SetEarlyOutput([](std::string_view) {});
  door::UniformRandom random;
  door::Door session(io, clock, random);
  auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point at_menu{};
  // The first minute tick runs at the main menu's first key wait.
  session.screen.minute_tick = [&] {
    at_menu = std::chrono::steady_clock::now();
    throw host::ProgramExit(0);
  };
  try {
    door::RunDoor(session, {"/D:" + home + "node1"}, home);
  } catch (const host::ProgramExit&) {
  }
  return Ms(at_menu - start);
}

}  // namespace

int main() {
  std::string home = door_bench::MakeBoard(10000);
  std::vector<double> inside;
  for (int i = 0; i < 20; ++i) inside.push_back(InProcessRun(home));
  std::sort(inside.begin(), inside.end());
  std::printf("in-process, 10,000 accounts: median %.2f ms, worst %.2f ms (target < 50 ms)\n", inside[inside.size() / 2],
              inside.back());

  std::vector<double> real;
  for (int i = 0; i < 5; ++i) {
    auto start = std::chrono::steady_clock::now();
    door_bench::Running door = door_bench::StartDoor(home);
    bool reached = door_bench::WaitFor(door, "ransaction", 10000);
    auto end = std::chrono::steady_clock::now();
    door_bench::Stop(door);
    if (!reached) {
      std::fprintf(stderr, "the door did not reach the main menu\n");
      break;
    }
    real.push_back(Ms(end - start) - 1400.0);
  }
  door_bench::RemoveBoard(home);
  if (real.empty()) return 1;
  std::sort(real.begin(), real.end());
  std::printf("real binary, 10,000 accounts, less the 1400 ms pause: median %.2f ms, worst %.2f ms\n",
              real[real.size() / 2], real.back());
  return 0;
}
