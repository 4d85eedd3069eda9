#pragma once
// The soak's invariants over what the nodes wrote in their journals, what
// the network saw, and the files the boards hold at the end, printed as
// figures. Each line of the report names one invariant; a line that does
// not hold says FAILED and why.

#include <ostream>
#include <string>
#include <vector>

#include "soak/soak_board.h"
#include "soak/soak_network.h"

namespace soak {

struct SoakRun {
  uint64_t seed = 0;
  int seconds = 0, nodes = 0;
  std::vector<std::string> journals;  // one per node
  std::vector<std::string> node_failures;  // nodes that did not end well
};

// CheckAndReport: prints the figures; true when every invariant holds.
bool CheckAndReport(const SoakRun& run, const Boards& boards, const Network& network, std::ostream& out);

}  // namespace soak
