// tolvane_soak: the multi-node soak of the real programs.
//
//   tolvane_soak --bin DIR [--seconds S] [--nodes N] [--seed SEED] [--keep]
//                [--kinds LIST]
//
// Board A gets N nodes, each a process of its own that runs the door for
// caller after caller on a pseudo-terminal; beside them this process runs
// the network (the simulated mailer and farlink INBOUND on both boards)
// and the maintenance (tolvane /M). After S seconds the nodes let their
// last sessions end, the network is drained, and the invariants are
// checked and printed. The seed (--seed, else TOLVANE_SOAK_SEED, else
// random) is printed, and the same seed drives the same scripts again.
// --kinds limits what the scripts do (see Usage).
// The boards stay in a temporary directory when the soak fails (or with
// --keep), named on the last line. Exit code: 0 when every invariant
// holds, 1 when one does not, 2 for a wrong command line.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "soak/node_sessions.h"
#include "soak/soak_board.h"
#include "soak/soak_checks.h"
#include "soak/soak_network.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// After the deadline, the nodes' last sessions and the drain may take this
// long before the soak gives up on them.
constexpr auto kWindDown = std::chrono::seconds(240);
// How often the network runs while the nodes work, and the maintenance.
constexpr auto kRoundPause = std::chrono::milliseconds(300);
constexpr auto kMaintenanceEvery = std::chrono::seconds(10);
constexpr int kDrainRounds = 40;

struct Options {
  std::string bin;
  int seconds = 300, nodes = 8;
  uint64_t seed = 0;
  bool keep = false;
  std::set<std::string> kinds = soak::AllKinds();
};

[[noreturn]] void Usage(const std::string& why) {
  std::cerr << "tolvane_soak: " << why << "\n"
            << "usage: tolvane_soak --bin DIR [--seconds S] [--nodes N] [--seed SEED] [--keep] [--kinds LIST]\n"
            << "kinds: deposit withdrawal purchase local interbbs robbery message statistics listing drop;\n"
            << "       all (the default), -KIND leaves one out\n";
  std::exit(2);
}

uint64_t Number(const std::string& option, const std::string& text, uint64_t low, uint64_t high) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < low || v > high) Usage(option + " wants a number, not \"" + text + "\"");
  return v;
}

// Kinds: a comma-separated list of the script's kinds; "all" is every one,
// and "all,-drop" every one but drop.
std::set<std::string> Kinds(const std::string& list) {
  std::set<std::string> kinds;
  const std::set<std::string> all = soak::AllKinds();
  std::stringstream in(list);
  for (std::string k; std::getline(in, k, ',');) {
    if (k == "all") kinds.insert(all.begin(), all.end());
    else if (!k.empty() && k[0] == '-' && all.count(k.substr(1))) kinds.erase(k.substr(1));
    else if (all.count(k)) kinds.insert(k);
    else Usage("unknown kind \"" + k + "\"");
  }
  return kinds;
}

Options Parse(int argc, char** argv) {
  Options o;
  bool seeded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(a + " wants a value");
      return argv[++i];
    };
    if (a == "--bin") o.bin = value();
    else if (a == "--seconds") o.seconds = static_cast<int>(Number(a, value(), 1, 86400));
    else if (a == "--nodes") o.nodes = static_cast<int>(Number(a, value(), 1, 64));
    else if (a == "--seed") o.seed = Number(a, value(), 0, UINT64_MAX), seeded = true;
    else if (a == "--keep") o.keep = true;
    else if (a == "--kinds") o.kinds = Kinds(value());
    else Usage("unknown argument " + a);
  }
  if (o.bin.empty()) Usage("--bin names the directory of tolvane, farlink and hostsim");
  o.bin = fs::absolute(o.bin).string();
  if (!seeded) {
    if (const char* env = std::getenv("TOLVANE_SOAK_SEED"); env && *env)
      o.seed = Number("TOLVANE_SOAK_SEED", env, 0, UINT64_MAX);
    else
      o.seed = std::random_device{}() ^ (static_cast<uint64_t>(std::random_device{}()) << 32);
  }
  return o;
}

std::string MakeRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolvane-soak-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  const std::string root = MakeRoot();
  std::cout << "soak: " << options.seconds << " s, " << options.nodes << " nodes, seed " << options.seed << ", in "
            << root << std::endl;
  const soak::Boards boards = soak::MakeBoards(root, options.nodes, options.bin);

  const auto deadline = Clock::now() + std::chrono::seconds(options.seconds);
  soak::SoakRun run{options.seed, options.seconds, options.nodes, {}, {}};
  std::vector<pid_t> nodes;
  for (int node = 1; node <= options.nodes; ++node) {
    const std::string journal = root + "/node" + std::to_string(node) + ".journal";
    run.journals.push_back(journal);
    std::cout.flush();
    const pid_t pid = fork();
    if (pid == 0) {
      soak::RunNode({node, options.seed * 1000003u + static_cast<uint64_t>(node), options.bin, journal,
                     root + "/problems.txt", deadline, options.kinds},
                    boards);
      _exit(0);
    }
    nodes.push_back(pid);
  }

  soak::Network network(boards, options.bin, root);
  auto next_maintenance = Clock::now() + kMaintenanceEvery / 2;
  std::vector<bool> ended(nodes.size(), false);
  size_t running = nodes.size();
  while (running > 0) {
    network.Round();
    if (Clock::now() >= next_maintenance && Clock::now() < deadline) {
      network.Maintain();
      next_maintenance = Clock::now() + kMaintenanceEvery;
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
      int status = 0;
      if (ended[i] || waitpid(nodes[i], &status, WNOHANG) != nodes[i]) continue;
      ended[i] = true;
      --running;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        run.node_failures.push_back("node " + std::to_string(i + 1) + " ended abnormally");
    }
    if (running > 0 && Clock::now() > deadline + kWindDown) {
      for (size_t i = 0; i < nodes.size(); ++i) {
        if (ended[i]) continue;
        kill(nodes[i], SIGKILL);
        waitpid(nodes[i], nullptr, 0);
        run.node_failures.push_back("node " + std::to_string(i + 1) + " was still running and was stopped");
      }
      running = 0;
    }
    std::this_thread::sleep_for(kRoundPause);
  }
  network.FinishMaintenance();
  for (int round = 0; round < kDrainRounds && !network.Settled(); ++round) network.Round();
  network.Snapshot();

  const bool passed = soak::CheckAndReport(run, boards, network, std::cout);
  if (passed && !options.keep) {
    std::error_code ec;
    fs::remove_all(root, ec);
  } else {
    std::cout << "soak: the boards, journals and logs are in " << root << "\n";
  }
  return passed ? 0 : 1;
}
