#pragma once
// One node of the soak: callers, one after another, each a session of the
// real door on a pseudo-terminal of its own, driven by a seeded random
// script of transactions until the deadline. A session ends with Q, or its
// line is dropped at a random moment.
//
// The node writes what it did to its journal, one tab-separated line per
// fact, flushed at once, so the checks can read it even after a crash:
//   session  caller  minutes-before  kbytes-before  minutes-after  kbytes-after
//            minutes-used-delta  kbytes-today-delta  end (quit|drop|stuck)
//   account  caller                      (the caller reached the main menu)
//   purchase caller  minutes-delta  kbytes-delta
//   posted   token                       (a message the caller wrote)
//   seen     token                       (a message shown to its recipient)
//   done     kind                        (a transaction or screen carried out)
//   drop                                 (the line was dropped)
//   problem  text                        (the door stopped answering, ...)

#include <chrono>
#include <cstdint>
#include <set>
#include <string>

#include "soak/soak_board.h"

namespace soak {

struct NodeOptions {
  int node = 1;
  uint64_t seed = 0;
  std::string bin_dir;
  std::string journal;   // file the node appends its journal to
  std::string problems;  // screen dumps of the problems, appended
  std::chrono::steady_clock::time_point deadline;
  // What the script may do: deposit, withdrawal, purchase, local (transfer),
  // interbbs (transfer), robbery, message, statistics, listing, and drop
  // (the line).
  std::set<std::string> kinds;
};

// AllKinds: every kind of the script.
std::set<std::string> AllKinds();

// RunNode: sessions until the deadline; returns when the last has ended.
void RunNode(const NodeOptions& options, const Boards& boards);

}  // namespace soak
