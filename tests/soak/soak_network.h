#pragma once
// The network beside the nodes: the simulated mailer carries packets from
// board A to board B and receipts back, `farlink INBOUND` applies them on
// each board, and `tolvane /M` runs the maintenance on board A now and then
// while the doors go on. Every transfer the door records is seen here
// before any receipt can settle it, and farlink's console is read for what
// each run credited and refunded.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "soak/soak_board.h"
#include "support/sim_mailer.h"

namespace testing_support {
class RunningProgram;
}

namespace soak {

struct NetworkFigures {
  int farlink_runs = 0, maintenance_runs = 0, carried = 0;
  int credits = 0;             // "Updating ... adding N." on board B
  uint64_t credited_minutes = 0, credited_kbytes = 0;
  // What each credit named: the account (as stored) and the amount.
  struct Credit {
    std::string name;
    bool minutes = false;
    uint64_t amount = 0;
  };
  std::vector<Credit> credit_list;
  int refunds = 0;             // "Transaction to ... failed." on board A
  int settled = 0;             // "Transaction to ... successful." on board A
  // Every receipt seen in A's inbound before a run of farlink there, by
  // its bytes: the refused ones carry the amounts to pay back.
  std::map<std::string, TransactionFile> receipts;
  std::vector<std::string> failures;  // runs that did not end well
};

class Network {
 public:
  Network(const Boards& boards, const std::string& bin_dir, const std::string& root);
  ~Network();
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  // Round: one carry there, farlink INBOUND on B, one carry back, farlink
  // INBOUND on A.
  void Round();
  // Maintain: starts `tolvane /M` on A unless one still runs; it runs
  // beside the doors and the next rounds.
  void Maintain();
  // FinishMaintenance: waits for the /M run, if one is going.
  void FinishMaintenance();
  // Settled: nothing waits in an inbound directory and every pending
  // record on A is acknowledged.
  bool Settled() const;

  // Every transfer record seen in A's "Farlink.Dat" before it was
  // acknowledged, by its bytes.
  const std::map<std::string, PendingRecord>& Sent() const { return sent_; }
  const NetworkFigures& Figures() const { return figures_; }
  // Snapshot: takes the records of "Farlink.Dat" that are not acknowledged.
  void Snapshot();

 private:
  void Farlink(const Board& board, const std::string& log);
  void CheckMaintenance(bool wait);

  const Boards& boards_;
  std::string bin_;
  std::string root_;
  testing_support::SimMailer mailer_;
  std::map<std::string, PendingRecord> sent_;
  NetworkFigures figures_;
  std::unique_ptr<testing_support::RunningProgram> maintenance_;
  std::map<std::string, size_t> log_read_;  // how much of each log was parsed
};

}  // namespace soak
