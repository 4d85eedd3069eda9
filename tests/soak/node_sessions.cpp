#include "soak/node_sessions.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <random>
#include <regex>
#include <string_view>
#include <vector>

#include "soak/plain_text.h"
#include "support/pty_process.h"
#include "support/record_bytes.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace soak {

namespace {

namespace fs = std::filesystem;
using testing_support::PtyOptions;
using testing_support::PtyProcess;
using testing_support::VtermScreen;

// How long one screen may take to answer a key. The nodes, farlink and the
// maintenance share the machine with sanitizers on; a door that has not
// answered in this time has stopped answering.
constexpr auto kStepWait = std::chrono::seconds(45);
constexpr int kExitWaitMs = 45000;
// One send in this many drops the line (before or right after the keys).
constexpr unsigned kDropOdds = 60;

constexpr std::string_view kMenu = "Make A Transaction";

// EXITINFO.BBS fields the bank trades in.
constexpr size_t kExitKbytesToday = 717;  // 32-bit signed
constexpr size_t kExitMinutesUsed = 721;  // 16-bit signed
constexpr size_t kExitTimeLeft = 1293;
constexpr size_t kExitKbytesLeft = 1305;

class Journal {
 public:
  explicit Journal(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {}
  ~Journal() {
    if (file_) std::fclose(file_);
  }
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  void Write(std::initializer_list<std::string> fields) {
    if (!file_) return;
    std::string line;
    for (const std::string& f : fields) line += (line.empty() ? "" : "\t") + f;
    std::fputs((line + "\n").c_str(), file_);
    std::fflush(file_);
  }

 private:
  std::FILE* file_;
};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The line is gone: dropped by the script, or the door stopped answering.
// Unwinds one session to its end (a test driver's shortcut: the session's
// script reads as the caller's keys, without a check after every one).
struct LineEnded {
  std::string how;  // "drop" or "stuck"
};

class Session {
 public:
  // robs: whether the caller takes part in robberies, as he answered on
  // his first call (the accounts made for the soak all do).
  Session(const NodeOptions& options, const Boards& boards, const Caller& caller, std::mt19937_64& random,
          Journal& journal, bool& robs)
      : options_(options), boards_(boards), caller_(caller), random_(random), journal_(journal), robs_(robs) {}

  void Run() {
    const std::string drop = boards_.a.dir + "/node" + std::to_string(options_.node) + "/";
    fs::create_directories(drop);
    minutes_before_ = static_cast<uint16_t>(Between(10, 400));
    kbytes_before_ = static_cast<uint16_t>(Between(0, 5000));
    if (!WriteDropFiles(drop)) return;
    PtyProcess door(PtyOptions{.argv = {options_.bin_dir + "/tolvane", "/D:" + drop, "/N:" + std::to_string(options_.node)},
                               .env = {{"TOLVN", boards_.a.home}},
                               .unset_env = {"TOLVN_LOCAL"},
                               .working_directory = boards_.a.home,
                               .raw = true,
                               .separate_stderr = true});
    door_ = &door;
    std::string end = "quit";
    try {
      Enter();
      const int actions = static_cast<int>(Between(0, 10));
      for (int i = 0; i < actions && std::chrono::steady_clock::now() < options_.deadline; ++i) Action();
      MaybeDrop();
      mark_ = door.Output().size();
      if (!door.Write("q")) throw LineEnded{"stuck"};
    } catch (const LineEnded& ended) {
      end = ended.how;
    }
    auto status = door.WaitForExit(kExitWaitMs);
    if (!status) {
      Problem("the door did not end after " + std::string(end == "quit" ? "Q" : "its line dropped"));
      end = "stuck";
    } else if (!status->exited || status->code != 0) {
      Problem("the door ended with " + (status->exited ? "exit code " + std::to_string(status->code)
                                                       : "signal " + std::to_string(status->signal)));
    }
    door.HangUp();
    door_ = nullptr;
    ReadExitFile(drop, end);
  }

 private:
  uint64_t Between(uint64_t low, uint64_t high) { return low + random_() % (high - low + 1); }
  bool OneIn(unsigned n) { return random_() % n == 0; }

  bool WriteDropFiles(const std::string& drop) {
    PtyProcess write({.argv = {options_.bin_dir + "/hostsim", "write", drop, "--name", caller_.name, "--security",
                               std::to_string(caller_.level), "--minutes", std::to_string(minutes_before_),
                               "--kbytes", std::to_string(kbytes_before_), "--port", "1"},
                      .raw = true});
    auto written = write.WaitForExit(kExitWaitMs);
    if (written && written->exited && written->code == 0) return true;
    Problem("hostsim write failed: " + write.Output());
    return false;
  }

  void ReadExitFile(const std::string& drop, const std::string& end) {
    const std::vector<uint8_t> b = testing_support::ReadBytes(drop + "EXITINFO.BBS");
    if (b.size() < 2363) {
      Problem("EXITINFO.BBS holds " + std::to_string(b.size()) + " bytes after the session");
      return;
    }
    using testing_support::S32;
    using testing_support::U16;
    journal_.Write({"session", caller_.name, std::to_string(minutes_before_), std::to_string(kbytes_before_),
                    std::to_string(U16(b, kExitTimeLeft)), std::to_string(U16(b, kExitKbytesLeft)),
                    std::to_string(static_cast<int16_t>(U16(b, kExitMinutesUsed))),
                    std::to_string(S32(b, kExitKbytesToday)), end});
  }

  void Problem(const std::string& what) {
    journal_.Write({"problem", "node " + std::to_string(options_.node) + ", " + caller_.name + ": " + what});
    if (std::FILE* f = std::fopen(options_.problems.c_str(), "a")) {
      std::fprintf(f, "node %d, %s: %s\n", options_.node, caller_.name.c_str(), what.c_str());
      if (door_) std::fprintf(f, "%s\nstderr: %s\n", screen_.Dump().c_str(), door_->ErrorOutput().c_str());
      std::fclose(f);
    }
  }

  // Await: the index of the first of texts that the door has written since
  // the mark; the line ends as stuck when none comes.
  size_t Await(std::initializer_list<std::string_view> texts) {
    const auto deadline = std::chrono::steady_clock::now() + kStepWait;
    for (;;) {
      door_->ReadSome(50);
      screen_.Feed(door_->TakeOutput());
      plain_ = Plain(std::string_view(door_->Output()).substr(mark_));
      size_t i = 0;
      for (std::string_view t : texts) {
        if (plain_.find(t) != std::string::npos) return i;
        ++i;
      }
      const bool running = door_->Running();
      if (!running || std::chrono::steady_clock::now() > deadline) {
        std::string wanted;
        for (std::string_view t : texts) wanted += " \"" + std::string(t) + "\"";
        Problem(std::string(running ? "no answer" : "the door ended") + " waiting for" + wanted);
        door_->HangUp();
        throw LineEnded{"stuck"};
      }
    }
  }

  // MaybeDrop: now and then the caller's line drops while the door waits.
  void MaybeDrop() {
    if (!options_.kinds.count("drop") || !OneIn(kDropOdds)) return;
    journal_.Write({"drop"});
    door_->HangUp();
    throw LineEnded{"drop"};
  }

  // Send: keys, then Await. With in_flight, the line may also drop right
  // after the keys, while the door carries them out; only for transactions
  // whose outcome the log and the bank book tell.
  size_t Send(const std::string& keys, std::initializer_list<std::string_view> texts, bool in_flight = true) {
    MaybeDrop();
    mark_ = door_->Output().size();
    if (!door_->Write(keys)) {
      Problem("the terminal took no keys");
      throw LineEnded{"stuck"};
    }
    if (in_flight && options_.kinds.count("drop") && OneIn(kDropOdds)) {
      journal_.Write({"drop"});
      door_->HangUp();
      throw LineEnded{"drop"};
    }
    return Await(texts);
  }

  void Done(const std::string& kind) { journal_.Write({"done", kind}); }
  // Attempted: a robbery counts once it was tried, won or lost.
  void Attempted(const std::string& kind) {
    if (plain_.find("escaped with") != std::string::npos || plain_.find("were caught") != std::string::npos) Done(kind);
  }

  // Enter: from the door's start to its main menu: the robbery question of
  // a new caller and the waiting messages on the way.
  void Enter() {
    static const std::regex kToken("Soak note N[0-9]+-[0-9]+");
    mark_ = 0;
    size_t at = Await({kMenu, "Press A Key ... ", "Press A Key To Continue ... ", "feature? "});
    for (;;) {
      if (at == 0) break;
      if (at == 1) {
        for (std::sregex_iterator m(plain_.begin(), plain_.end(), kToken), e; m != e; ++m)
          journal_.Write({"seen", m->str()});
      }
      if (at == 3) robs_ = !OneIn(8);
      const std::string key = at == 3 ? (robs_ ? "y" : "n") : " ";
      at = Send(key, {kMenu, "Press A Key ... ", "Press A Key To Continue ... ", "feature? "});
    }
    journal_.Write({"account", caller_.name});
  }

  // Offered: the figure in "[N Available]" on the screen.
  uint32_t Offered() {
    auto at = screen_.Find("Available]");
    if (!at) return 0;
    const std::string row = screen_.RowCp437(at->row);
    const size_t open = row.rfind('[', static_cast<size_t>(at->column - 1));
    return open == std::string::npos ? 0 : static_cast<uint32_t>(std::strtoul(row.c_str() + open + 1, nullptr, 10));
  }

  // Amount: what the caller types for an offer: mostly within it, now and
  // then nothing, all of it, or too much; at most as many characters as
  // the field takes (width digits).
  std::string Amount(uint32_t offer, size_t width) {
    uint64_t v;
    switch (random_() % 10) {
      case 0: return "";
      case 1: v = offer; break;
      case 2: v = offer + Between(1, 100); break;
      default: v = Between(offer > 0 ? 1 : 0, offer); break;
    }
    std::string typed = std::to_string(v);
    return typed.substr(0, width);
  }

  static size_t Digits(uint32_t n) { return std::to_string(n).size(); }

  // OfferedName: the name between "Match Found: " and the question.
  std::string OfferedName(std::string_view question) const {
    const size_t at = plain_.rfind("Match Found: ");
    if (at == std::string::npos) return "";
    const size_t from = at + 13;
    const size_t to = plain_.find(question, from);
    return plain_.substr(from, to == std::string::npos ? std::string::npos : to - from);
  }

  // Someone: another account of board A, by its full name; now and then a
  // name that is nobody's.
  std::string Someone() {
    std::vector<std::string> names = boards_.passive;
    for (const auto& node : boards_.callers)
      for (const Caller& c : node)
        if (c.name != caller_.name) names.push_back(c.name);
    if (OneIn(12)) return "Nobody At All";
    std::string name = names[random_() % names.size()];
    return OneIn(4) ? Upper(name) : name;
  }

  // Pick: answers the offers of a name search, Y for the wanted name only;
  // the index of the text that followed the offers.
  size_t Pick(const std::string& wanted, std::string_view question, std::initializer_list<std::string_view> after,
              size_t at) {
    // at indexes `after`, whose first text is the question of an offer.
    while (at == 0) at = Send(Upper(OfferedName(question)) == Upper(wanted) ? "y" : "n", after);
    return at;
  }

  void Action() {
    struct Kind {
      const char* name;
      unsigned weight;
      void (Session::*run)();
    };
    static const Kind kKinds[] = {
        {"deposit", 5, &Session::TimeOrKbytesDeposit}, {"withdrawal", 3, &Session::TimeOrKbytesWithdrawal},
        {"purchase", 2, &Session::Buy},                {"local", 2, &Session::LocalTransfer},
        {"interbbs", 2, &Session::OtherBoard},         {"robbery", 2, &Session::Robbery},
        {"message", 1, &Session::Message},             {"statistics", 1, &Session::Statistics},
        {"listing", 2, &Session::Listings}};
    unsigned total = 0;
    for (const Kind& k : kKinds) total += options_.kinds.count(k.name) ? k.weight : 0;
    if (total == 0) return;
    unsigned pick = static_cast<unsigned>(random_() % total);
    for (const Kind& k : kKinds) {
      if (!options_.kinds.count(k.name)) continue;
      if (pick < k.weight) return (this->*k.run)();
      pick -= k.weight;
    }
  }

  void TimeOrKbytesDeposit() { Deposit("d", "deposit"); }
  void TimeOrKbytesWithdrawal() { Deposit("w", "withdrawal"); }
  void Statistics() {
    Send("s", {"Press Enter To Continue : "});
    Send("\r", {kMenu});
    Done("statistics");
  }
  void Listings() {
    if (OneIn(2)) Listing("u", "user listing");
    else Listing("$", "bank book listing");
  }

  void Deposit(const char* key, const char* kind) {
    Send(key, {"Kbytes : "});
    Send(OneIn(2) ? "t" : "k", {"Available] : "});
    const uint32_t offer = Offered();
    Send(Amount(offer, Digits(offer + 5)) + "\r", {kMenu});
    Done(kind);
  }

  void Buy() {
    Send("b", {"(T/K/Q): "});
    uint32_t cost = 0;
    if (auto at = screen_.Find("block is ")) {
      const std::string row = screen_.RowCp437(at->row);
      cost = static_cast<uint32_t>(std::strtoul(row.c_str() + at->column - 1 + 9, nullptr, 10));
    }
    if (OneIn(8)) {
      Send("q", {kMenu});
      return;
    }
    const bool minutes = OneIn(2);
    Send(minutes ? "t" : "k", {"Available] : "});
    const uint32_t offer = Offered();
    const std::string typed = Amount(offer, Digits(offer));
    // The purchase is written nowhere but the account: its outcome must be
    // seen on the screen, so the line never drops while it is carried out.
    const size_t at = Send(typed + "\r", {kMenu, "maximum time purchase"}, false);
    if (at == 1) {
      Send(" ", {kMenu});
    } else {
      const uint64_t v = typed.empty() ? 0 : std::stoull(typed);
      if (v > 0 && cost > 0) {
        // The pro-rata price, rounded up.
        const int64_t price = minutes ? static_cast<int64_t>((v * 50 + cost - 1) / cost)
                                      : static_cast<int64_t>((v * cost + 49) / 50);
        journal_.Write({"purchase", caller_.name, std::to_string(minutes ? static_cast<int64_t>(v) : -price),
                        std::to_string(minutes ? -price : static_cast<int64_t>(v))});
      }
    }
    Done("purchase");
  }

  // AfterAmount: back at the menu, or a refusal with its key wait.
  void AfterAmount(const std::string& typed) {
    if (Send(typed + "\r", {kMenu, "Press a key ..."}) == 1) Send(" ", {kMenu});
  }

  void LocalTransfer() {
    Send("t", {"(A/B): "});
    Send("a", {"Receiving User : "});
    const std::string wanted = Someone();
    size_t at = Send(wanted + "\r", {"(Y/N/Q) ? ", "Press Enter To Exit"});
    at = Pick(wanted, " (Y/N/Q) ? ", {"(Y/N/Q) ? ", "Press Enter To Exit", "(Q to Quit): "}, at);
    if (at == 1) {
      Send("\r", {kMenu});
      return;
    }
    if (OneIn(10)) {
      Send("q", {kMenu});
      return;
    }
    Send(OneIn(2) ? "t" : "k", {"Available] : "});
    const uint32_t offer = Offered();
    AfterAmount(Amount(offer, Digits(offer)));
    Done("local transfer");
  }

  void OtherBoard() {
    Send("t", {"(A/B): "});
    Send("b", {"(Y/N/Q): "});
    if (OneIn(10)) {
      Send("q", {"Press a key ..."});
      Send(" ", {kMenu});
      return;
    }
    Send("y", {"transfer to: "});
    const std::string& to = boards_.b_recipients[random_() % boards_.b_recipients.size()];
    Send(to + "\r", {"(T/K): "});
    Send(OneIn(2) ? "t" : "k", {"Available] : "});
    const uint32_t offer = Offered();
    AfterAmount(Amount(offer, Digits(offer)));
    Done("interBBS transfer");
  }

  void Robbery() {
    if (!robs_) return;  // the menu's R does nothing for him
    constexpr std::string_view kPass = "[(Q) to Quit] : ";
    constexpr std::string_view kLeave = "Press A key ... ";
    size_t at = Send("r", {kPass, kLeave});
    for (int passes = static_cast<int>(Between(1, 3));; --passes) {
      if (at == 1) {
        Send(" ", {kMenu});
        return;
      }
      if (passes == 0) {
        Send("q", {kMenu});
        return;
      }
      if (OneIn(2)) {
        Send("b", {"Press a key ... "});
        Attempted("bank robbery");
      } else {
        Send("u", {"(full or partial): "});
        const std::string wanted = Someone();
        size_t found = Send(wanted + "\r", {". Rob? (Y/N/Q): ", "Press a key ... "});
        found = Pick(wanted, ". Rob? (Y/N/Q): ", {". Rob? (Y/N/Q): ", "Press a key ... ", kPass, kLeave}, found);
        if (found != 1) {  // Q, or the end of the offers: the next pass is there
          at = found == 3 ? 1 : 0;
          continue;
        }
        Attempted("user robbery");
      }
      at = Send(" ", {kPass, kLeave});
    }
  }

  void Message() {
    Send("m", {"Write To: "});
    const std::string wanted = Someone();
    size_t at = Send(wanted + "\r", {"Send A Message? (Y/N/Q): ", "Press a key: ", " 1) "});
    at = Pick(wanted, ". Send A Message? (Y/N/Q): ", {"Send A Message? (Y/N/Q): ", "Press a key: ", " 1) "}, at);
    if (at == 1) {
      Send(" ", {kMenu});
      return;
    }
    if (at != 2) return;
    const std::string token = "Soak note N" + std::to_string(options_.node) + "-" + std::to_string(++notes_);
    Send(token + " for " + wanted + "\r", {" 2) "});
    Send(OneIn(2) ? "\r" : "second line\r", {" 3) "});
    // Messages are in no log: the line never drops while one is posted.
    Send("\r", {kMenu}, false);
    journal_.Write({"posted", token});
    Done("message");
  }

  void Listing(const char* key, const char* kind) {
    size_t at = Send(key, {"More? (Y/n) : ", "Press ENTER For Main Menu ... "});
    while (at == 0) {
      if (OneIn(3)) {
        Send("n", {kMenu});
        Done(kind);
        return;
      }
      at = Send(OneIn(2) ? "y" : "\r", {"More? (Y/n) : ", "Press ENTER For Main Menu ... "});
    }
    Send("\r", {kMenu});
    Done(kind);
  }

  const NodeOptions& options_;
  const Boards& boards_;
  const Caller& caller_;
  std::mt19937_64& random_;
  Journal& journal_;
  bool& robs_;
  PtyProcess* door_ = nullptr;
  VtermScreen screen_;
  size_t mark_ = 0;
  std::string plain_;
  uint16_t minutes_before_ = 0, kbytes_before_ = 0;
  inline static int notes_ = 0;
};

}  // namespace

std::set<std::string> AllKinds() {
  return {"deposit", "withdrawal", "purchase", "local", "interbbs", "robbery", "message", "statistics", "listing", "drop"};
}

void RunNode(const NodeOptions& options, const Boards& boards) {
  std::mt19937_64 random(options.seed);
  Journal journal(options.journal);
  const std::vector<Caller>& callers = boards.callers.at(static_cast<size_t>(options.node - 1));
  std::vector<bool> robs(callers.size(), true);
  while (std::chrono::steady_clock::now() < options.deadline) {
    const size_t who = random() % callers.size();
    try {
      bool robbing = robs[who];
      Session(options, boards, callers[who], random, journal, robbing).Run();
      robs[who] = robbing;
    } catch (const std::exception& e) {
      // A program that cannot be started at all: no use going on.
      journal.Write({"problem", "node " + std::to_string(options.node) + ": " + e.what()});
      return;
    }
  }
}

}  // namespace soak
