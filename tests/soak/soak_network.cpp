#include "soak/soak_network.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "soak/plain_text.h"

namespace soak {

namespace fs = std::filesystem;

// Child: a program started with its output appended to a log file and its
// standard input empty, in a directory of its own choosing; the soak waits
// for it, or stops it by its pid when it overstays.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::string& cwd, const std::string& log) {
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd >= 0) {
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        close(fd);
      }
      const int null = open("/dev/null", O_RDONLY);
      if (null >= 0) dup2(null, STDIN_FILENO);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execv(pointers[0], pointers.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      Reap(true);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Running() { return pid_ > 0 && !Reap(false); }
  // Wait: the exit status text ("exit 0", "signal 9", "killed after N s").
  std::string Wait(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (Running()) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        Reap(true);
        return "killed after " + std::to_string(seconds) + " s";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pid_ <= 0) return "not started";
    if (WIFEXITED(*status_)) return "exit " + std::to_string(WEXITSTATUS(*status_));
    return "signal " + std::to_string(WTERMSIG(*status_));
  }

 private:
  bool Reap(bool block) {
    if (status_) return true;
    int status = 0;
    if (waitpid(pid_, &status, block ? 0 : WNOHANG) == pid_) status_ = status;
    return status_.has_value();
  }
  pid_t pid_ = -1;
  std::optional<int> status_;
};

namespace {

// A program of the network may take this long before the soak calls it
// stuck; the maintenance pauses for each account.
constexpr int kFarlinkSeconds = 120;
constexpr int kMaintenanceSeconds = 300;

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

Network::~Network() = default;

void Network::Snapshot() {
  for (const PendingRecord& r : ReadPending(boards_.a))
    if (r.id != -1) sent_.emplace(r.bytes, r);
}

void Network::Farlink(const Board& board, const std::string& log) {
  Child farlink({bin_ + "/farlink", "INBOUND"}, board.home, log);
  const std::string status = farlink.Wait(kFarlinkSeconds);
  ++figures_.farlink_runs;
  const std::string console = Plain(Tail(log, log_read_[log]));
  if (status != "exit 0") figures_.failures.push_back("farlink INBOUND in " + board.dir + ": " + status);
  static const std::regex kCredit("Updating .*'s (TimeLimit|Kbyte Limit), adding ([0-9]+)\\.");
  for (std::sregex_iterator m(console.begin(), console.end(), kCredit), e; m != e; ++m) {
    ++figures_.credits;
    ((*m)[1] == "TimeLimit" ? figures_.credited_minutes : figures_.credited_kbytes) += std::stoull((*m)[2]);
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
  Farlink(boards_.a, root_ + "/a-farlink.log");
  CheckMaintenance(false);
}

void Network::Maintain() {
  CheckMaintenance(false);
  if (maintenance_) return;
  // Before its pack can remove any acknowledged record.
  Snapshot();
  maintenance_ = std::make_unique<Child>(std::vector<std::string>{bin_ + "/tolvane", "/M"}, boards_.a.home,
                                         root_ + "/maintenance.log");
  ++figures_.maintenance_runs;
}

void Network::FinishMaintenance() { CheckMaintenance(true); }

void Network::CheckMaintenance(bool wait) {
  if (!maintenance_ || (!wait && maintenance_->Running())) return;
  const std::string status = maintenance_->Wait(kMaintenanceSeconds);
  if (status != "exit 0") figures_.failures.push_back("tolvane /M: " + status);
  maintenance_.reset();
}

bool Network::Settled() const {
  for (const std::string& dir : {boards_.a.inbound, boards_.b.inbound})
    if (!FileNames(dir, ".XFR").empty() || !FileNames(dir, ".RET").empty()) return false;
  for (const PendingRecord& r : ReadPending(boards_.a))
    if (r.id != -1) return false;
  return true;
}

}  // namespace soak
