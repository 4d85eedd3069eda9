// door_startup: from start to the main menu with a user file of 10,000 and
// of 1,000,000 accounts (the caller's is the last), apart from the opening
// screen's 1400 ms pause. Targets: under 50 ms with 10,000; with 1,000,000
// within 1.5 times a bare read of the file, measured in the same run.
//
// Two figures each: the door's own work in-process, on a fake clock whose
// pauses take no time, until its first key wait, beside a read of the file
// in-process; and the real binary through a pseudo-terminal from exec to
// the menu, less the 1400 ms pause, beside a cat of the file.
//
//   scripts/bench door_startup
//   build-bench/bin/bench_door_startup 10000   one size only

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "door/door.h"
#include "door/startup.h"
#include "door_board.h"
#include "doorkit/scripted_caller.h"
#include "host/exit.h"
#include "support/program_runner.h"

namespace {

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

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

// BareRead: the whole file read in big blocks, nothing done with it.
double BareRead(const std::string& path) {
  auto start = std::chrono::steady_clock::now();
  int fd = open(path.c_str(), O_RDONLY);
  std::vector<char> buffer(1 << 20);
  while (read(fd, buffer.data(), buffer.size()) > 0) {
  }
  close(fd);
  return Ms(std::chrono::steady_clock::now() - start);
}

// CatRun: a program that reads the file, started as the door is.
double CatRun(const std::string& path) {
  auto start = std::chrono::steady_clock::now();
  const auto run = testing_support::RunProgram({.argv = {"cat", path}, .streams = testing_support::Streams::Discard});
  if (run.code != 0) return -1;
  return Ms(std::chrono::steady_clock::now() - start);
}

bool Figures(size_t accounts, int runs) {
  std::string home = door_bench::MakeBoard(accounts);
  const std::string users = home + "Tolvane.Dat";
  std::vector<double> inside, read, real, cat;
  for (int i = 0; i < runs; ++i) {
    inside.push_back(InProcessRun(home));
    read.push_back(BareRead(users));
  }
  for (int i = 0; i < std::max(3, runs / 4); ++i) {
    auto start = std::chrono::steady_clock::now();
    auto door = door_bench::StartDoor(home);
    bool reached = door->WaitForOutput("ransaction", 20000);
    auto end = std::chrono::steady_clock::now();
    door.reset();
    if (!reached) {
      std::fprintf(stderr, "the door did not reach the main menu\n");
      door_bench::RemoveBoard(home);
      return false;
    }
    real.push_back(Ms(end - start) - 1400.0);
    cat.push_back(CatRun(users));
  }
  door_bench::RemoveBoard(home);
  std::printf("%zu accounts, in-process: median %.2f ms, worst %.2f ms; bare read of Tolvane.Dat %.2f ms; %.2fx\n",
              accounts, Median(inside), *std::max_element(inside.begin(), inside.end()), Median(read),
              Median(inside) / Median(read));
  std::printf("%zu accounts, real binary less the 1400 ms pause: median %.2f ms; cat of Tolvane.Dat %.2f ms; %.2fx\n",
              accounts, Median(real), Median(cat), Median(real) / Median(cat));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<size_t> sizes = {10000, 1000000};
  if (argc > 1) sizes = {static_cast<size_t>(std::atol(argv[1]))};
  std::printf("targets: under 50 ms with 10,000 accounts; within 1.5x of a bare read with 1,000,000\n");
  for (size_t accounts : sizes)
    if (!Figures(accounts, accounts > 100000 ? 8 : 20)) return 1;
  return 0;
}
