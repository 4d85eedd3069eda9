// The interBBS processor in-process over a whole inbound directory: a small
// board (board 1 "Alpha BBS" of a two-board network, three accounts, two
// pending transfers) and the packets and receipts of the input, with the
// fuzzer's bytes and names, then `farlink INBOUND`. Whatever arrived:
//   - the run ends (an exit through ProgramExit is an ending too), without
//     a sanitizer report;
//   - no account gains more than the packets and receipts that pass their
//     inbound check could give it, no account loses anything, and nothing
//     but a balance changes in an account;
//   - nothing is written outside the home, the inbound and the netmail
//     directory.
//
// Input: up to eight files, each a kind byte (0 name.XFR, 1 name.RET, else
// the name as it stands), a name length byte and the name, a 16-bit
// little-endian size and that many bytes.

#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/exit.h"
#include "interbbs/processor.h"
#include "interbbs/processor_console.h"
#include "interbbs/transaction_record.h"
#include "records/configuration.h"
#include "records/limits.h"
#include "records/text.h"
#include "records/user_account.h"
#include "fuzz_check.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using interbbs::TransactionRecord;

constexpr int16_t kOwnBoard = 1;

struct Arrival {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<Arrival> Arrivals(const uint8_t* data, size_t size) {
  std::vector<Arrival> files;
  size_t at = 0;
  while (files.size() < 8 && at + 2 <= size) {
    const uint8_t kind = data[at];
    const size_t name_length = data[at + 1];
    at += 2;
    if (at + name_length + 2 > size) break;
    std::string name(reinterpret_cast<const char*>(data + at), name_length);
    at += name_length;
    const size_t length = std::min<size_t>(fuzzing::U16At(data + at), size - at - 2);
    at += 2;
    std::vector<uint8_t> bytes(data + at, data + at + length);
    at += length;
    if (kind == 0) name += ".XFR";
    if (kind == 1) name += ".RET";
    // A name the mailer could leave: one path component.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
      continue;
    files.push_back({name, std::move(bytes)});
  }
  return files;
}

template <typename Record>
void WriteRecords(const std::string& path, const std::vector<Record>& records) {
  std::vector<uint8_t> bytes;
  for (const Record& r : records) {
    auto b = r.Encode();
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  fuzzing::WriteFile(path, bytes);
}

TransactionRecord Pending(const char* from_user, const char* to_user, uint16_t minutes, uint16_t kbytes, int32_t id) {
  TransactionRecord r = interbbs::NewTransactionRecord();
  r.ToBoardNumber = 2;
  r.FromBoardNumber = kOwnBoard;
  r.ToAddress = "2:250/20";
  r.FromAddress = "2:250/10";
  r.FromUser = from_user;
  r.ToUser = to_user;
  r.Minutes = minutes;
  r.Kbytes = kbytes;
  r.TransactionId = id;
  return r;
}

void MakeBoard(const fuzzing::ScratchDir& dir) {
  for (const char* sub : {"home", "inbound", "netmail", "outside"}) fs::create_directories(dir / sub);
  fuzzing::WriteFile(dir / "outside/canary", {});

  records::ConfigurationRecord config;
  config.EndOfTextMark = 0x1A;
  config.BbsName = "Alpha BBS";
  config.LogfilePath = "TOLVANE.LOG";
  WriteRecords(dir / "home/Tolvane.Cfg", std::vector{config});

  records::LimitsTable limits{};
  limits[0].SecurityLevel = 10;
  limits[0].MaxTimeBalance = 1000;
  limits[0].MaxKbyteBalance = 1000;
  WriteRecords(dir / "home/Limits.Cfg", std::vector(limits.begin(), limits.end()));

  WriteRecords(dir / "home/Tolvane.Dat", std::vector{records::NewDoorAccount("Ann Smith", 10, true),
                                                      records::NewDoorAccount("Joe", 10, false),
                                                      records::NewDoorAccount("Level Nought", 0, true)});
  WriteRecords(dir / "home/Farlink.Dat",
               std::vector{Pending("ANN SMITH", "AMY", 10, 0, 0x5678), Pending("JOE", "AMY", 0, 7, 0x1111)});
  const std::string list = dir / "inbound\r\n" + (dir / "netmail") +
                           "\r\nTolvane network\r\n1\r\nAlpha BBS\r\n2:250/10\r\n-\r\n"
                           "2\r\nBeta BBS\r\n2:250/20\r\n-\r\n";
  fuzzing::WriteFile(dir / "home/Farlink.Cfg",
                     std::span(reinterpret_cast<const uint8_t*>(list.data()), list.size()));
}

std::vector<records::UserAccount> Accounts(const fuzzing::ScratchDir& dir) {
  const std::string bytes = fuzzing::ReadFile(dir / "home/Tolvane.Dat");
  std::vector<records::UserAccount> accounts;
  for (size_t at = 0; at + records::UserAccount::kSize <= bytes.size(); at += records::UserAccount::kSize)
    accounts.push_back(records::UserAccount::Decode(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()) + at, records::UserAccount::kSize)));
  return accounts;
}

// Everything outside the three directories the run may write to.
std::map<std::string, std::string> Outside(const fuzzing::ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    const std::string rel = fs::relative(e.path(), dir.path()).string();
    const std::string top = rel.substr(0, rel.find('/'));
    if (top == "home" || top == "inbound" || top == "netmail") continue;
    files[rel] = e.is_regular_file() ? fuzzing::ReadFile(e.path()) : "<not a file>";
  }
  return files;
}

struct Gains {
  int64_t minutes = 0, kbytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::ScratchDir dir;
  static const std::string start = fs::current_path();
  dir.Empty();
  MakeBoard(dir);

  // The most each account may gain: what the packets and receipts that
  // pass the inbound check name for it.
  std::map<std::string, Gains> most;
  std::vector<Arrival> arrivals = Arrivals(data, size);
  for (const Arrival& a : arrivals) {
    fuzzing::WriteFile(dir / ("inbound/" + a.name), a.bytes);
    if (interbbs::InboundFault(a.bytes)) continue;
    TransactionRecord r = TransactionRecord::Decode(std::span<const uint8_t, interbbs::kTransactionRecordSize>(
        a.bytes.data(), interbbs::kTransactionRecordSize));
    if (r.ToBoardNumber != kOwnBoard) continue;
    Gains& g = most[records::Capitals(r.ToUser.str())];
    g.minutes += std::max<int16_t>(0, static_cast<int16_t>(r.Minutes));
    g.kbytes += std::max<int16_t>(0, static_cast<int16_t>(r.Kbytes));
  }
  // A receipt pays back at most the pending transfer it names.
  for (const auto& pending : {Pending("ANN SMITH", "AMY", 10, 0, 0x5678), Pending("JOE", "AMY", 0, 7, 0x1111)}) {
    Gains& g = most[pending.FromUser.str()];
    g.minutes += pending.Minutes;
    g.kbytes += pending.Kbytes;
  }
  bool any_valid = false;
  for (const Arrival& a : arrivals) any_valid |= !interbbs::InboundFault(a.bytes);

  const auto before = Accounts(dir);
  const auto outside = Outside(dir);
  FUZZ_CHECK(::chdir((dir / "home").c_str()) == 0);
  host::FakeClock clock({2026, 1, 5, 10, 30, 0});
  std::ostringstream screen;
  interbbs::ProcessorConsole console(screen, false);
  try {
    interbbs::RunFarlink({"INBOUND"}, clock, console);
  } catch (const host::ProgramExit&) {
    // a fatal message and the end of the run: an ending like any other
  }
  FUZZ_CHECK(::chdir(start.c_str()) == 0);

  const auto after = Accounts(dir);
  FUZZ_CHECK(after.size() == before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    records::UserAccount same = after[i];
    same.TimeBalance = before[i].TimeBalance;
    same.KbyteBalance = before[i].KbyteBalance;
    FUZZ_CHECK(same.Encode() == before[i].Encode());
    FUZZ_CHECK(after[i].TimeBalance >= before[i].TimeBalance && after[i].KbyteBalance >= before[i].KbyteBalance);
    const int64_t gained_minutes = after[i].TimeBalance - before[i].TimeBalance;
    const int64_t gained_kbytes = after[i].KbyteBalance - before[i].KbyteBalance;
    if (!any_valid) FUZZ_CHECK(gained_minutes == 0 && gained_kbytes == 0);
    const Gains g = most[records::Capitals(before[i].UserName.str())];
    FUZZ_CHECK(gained_minutes <= g.minutes && gained_kbytes <= g.kbytes);
  }
  FUZZ_CHECK(Outside(dir) == outside);
  return 0;
}
