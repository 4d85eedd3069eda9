/*
 * Runs the mailer and the programs of both boards, and turns what they print and leave on disk
 * into figures. Round works in the foreground, one program after another, while Maintain starts a
 * background process that a later CheckMaintenance collects. Transfers and receipts go into maps
 * keyed by their whole bytes, so meeting one again in a later round adds nothing.
 */
#include "soak/soak_network.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "e2e/interbbs_boards.h"
#include "soak/plain_text.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"

namespace soak {

namespace fs = std::filesystem;

namespace {

// A program of the network may take this long before it is stopped (and
// counted as failed); the maintenance pauses for each account.
constexpr int kFarlinkSeconds = 120;
constexpr int kMaintenanceSeconds = 300;

// Returns what the file gained since the last call: with from at 100 and 250 bytes now there, the
// last 150 come back and from becomes 250. A file shorter than from is read again from its start.
std::string Tail(const std::string& path, size_t& from) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  if (from > text.size()) from = 0;
  std::string tail = text.substr(from);
  from = text.size();
  return tail;
}

}  // namespace

Network::Network(const Boards& boards, const std::string& bin_dir, const std::string& root)
    : boards_(boards), bin_(bin_dir), root_(root) {
  mailer_.AddBoard({2, 250, 10}, boards.a.netmail, boards.a.inbound);
  mailer_.AddBoard({2, 250, 20}, boards.b.netmail, boards.b.inbound);
}

// Defined here because the header only declares RunningProgram, and unique_ptr needs the whole
// type to delete it.
Network::~Network() = default;

void Network::Snapshot() {
  // An id of -1 marks an acknowledged record.
  for (const PendingRecord& r : ReadPending(boards_.a))
    if (r.id != -1) sent_.emplace(r.bytes, r);
}

void Network::Farlink(const Board& board, const std::string& log) {
  const testing_support::ProgramResult run = testing_support::RunProgram(
      interbbs_e2e::Logged({bin_ + "/farlink", "INBOUND"}, board.home, log, kFarlinkSeconds));
  ++figures_.farlink_runs;
  const std::string console = Plain(Tail(log, log_read_[log]));
  if (run.code != 0) figures_.failures.push_back("farlink INBOUND in " + board.dir + ": " + run.Ending());
  // "Updating Ann's TimeLimit, adding 30." gives the name Ann, minutes true and the amount 30.
  static const std::regex kCredit("Updating (.*)'s (TimeLimit|Kbyte Limit), adding ([0-9]+)\\.");
  for (std::sregex_iterator m(console.begin(), console.end(), kCredit), e; m != e; ++m) {
    ++figures_.credits;
    const bool minutes = (*m)[2] == "TimeLimit";
    const uint64_t amount = std::stoull((*m)[3]);
    (minutes ? figures_.credited_minutes : figures_.credited_kbytes) += amount;
    figures_.credit_list.push_back({(*m)[1], minutes, amount});
  }
  static const std::regex kRefund("Transaction to .* failed\\. ");
  static const std::regex kSettled("Transaction to .* successful\\. ");
  figures_.refunds += static_cast<int>(std::distance(std::sregex_iterator(console.begin(), console.end(), kRefund), {}));
  figures_.settled += static_cast<int>(std::distance(std::sregex_iterator(console.begin(), console.end(), kSettled), {}));
}

void Network::Round() {
  int carried = 0;
  for (const auto& c : mailer_.Poll()) carried += c.delivered;
  Farlink(boards_.b, root_ + "/b-farlink.log");
  for (const auto& c : mailer_.Poll()) carried += c.delivered;
  figures_.carried += carried;
  // Before A's run can settle any of them.
  Snapshot();
  // Receipts are gathered before A's farlink runs, since Settled counts on them leaving the
  // inbound directory.
  for (const std::string& name : FileNames(boards_.a.inbound, ".RET")) {
    const std::string path = boards_.a.inbound + "/" + name;
    const TransactionFile r = ReadTransactionFile(path);
    if (r.ok) figures_.receipts.emplace(testing_support::ReadText(path), r);
  }
  Farlink(boards_.a, root_ + "/a-farlink.log");
  CheckMaintenance(false);
}

void Network::Maintain() {
  // Collects a run that has ended, so that its slot is free for a new one.
  CheckMaintenance(false);
  if (maintenance_) return;
  // Before its pack can remove any acknowledged record.
  Snapshot();
  maintenance_ = std::make_unique<testing_support::RunningProgram>(
      interbbs_e2e::Logged({bin_ + "/tolvane", "/M"}, boards_.a.home, root_ + "/maintenance.log", kMaintenanceSeconds));
  ++figures_.maintenance_runs;
}

void Network::FinishMaintenance() { CheckMaintenance(true); }

// Without wait, a run still going is left alone; with wait, this blocks until it ends. run refers
// into maintenance_, so it must be used before the reset.
void Network::CheckMaintenance(bool wait) {
  if (!maintenance_ || (!wait && maintenance_->Running())) return;
  const testing_support::ProgramResult& run = maintenance_->Wait();
  if (run.code != 0) figures_.failures.push_back("tolvane /M: " + run.Ending());
  maintenance_.reset();
}

bool Network::Settled() const {
  for (const std::string& dir : {boards_.a.inbound, boards_.b.inbound})
    if (!FileNames(dir, ".XFR").empty() || !FileNames(dir, ".RET").empty()) return false;
  // Empty directories are not enough: a transfer still under way shows only as an unacknowledged
  // record.
  for (const PendingRecord& r : ReadPending(boards_.a))
    if (r.id != -1) return false;
  return true;
}

}  // namespace soak
