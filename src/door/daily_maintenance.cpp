#include "door/daily_maintenance.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "door/door.h"
#include "door/rules/interest_rules.h"
#include "door/screens/conventions.h"
#include "host/exit.h"
#include "host/path.h"
#include "interbbs/packet_ledger.h"
#include "interbbs/pending_transactions.h"
#include "interbbs/transaction_record.h"
#include "records/bank_locks.h"
#include "records/configuration_file.h"
#include "records/identity.h"
#include "records/limits_file.h"
#include "records/message_file.h"
#include "records/message_record.h"
#include "records/pack.h"
#include "records/record_cursor.h"
#include "records/text.h"
#include "records/user_file.h"

namespace door {

namespace {

constexpr char kMiddleDot = '\xFA';  // "·"
constexpr char kBlock = '\xFE';      // "■"
constexpr uint8_t kLightCyan = 11;
constexpr uint8_t kLightGrey = 7;

constexpr size_t kTransactionIdOffset = 674;

constexpr unsigned kAccountPauseMs = 100;
constexpr unsigned kPackPauseMs = 500;

std::string Dot() { return std::string(1, kMiddleDot); }

// All output of the pass is for the sysop only. Before the I/O layer runs
// (start-up step 8 and /M, in practice always) it goes to standard error as
// plain lines; the layer's local screen takes it otherwise.
class LocalScreen {
 public:
  explicit LocalScreen(Door& door) : door_(door) {}

  void Text(std::string_view text) {
    LocalColourText(door_.screen, text);
    line_open_ = true;
  }
  void Line(std::string_view text = {}) {
    if (!text.empty()) Text(text);
    door_.io.WriteLocalLine();
    line_open_ = false;
  }
  void InColour(uint8_t colour, std::string_view text) {
    if (door_.io.started()) door_.io.SetLocalColour(colour);
    door_.io.WriteLocal(text);
    line_open_ = true;
  }
  // EndLine: ends the current line unless it is ended already.
  void EndLine() {
    if (line_open_) Line();
  }
  // StartOverRow: column 1 of the current row, cleared. As plain lines,
  // where a row cannot be rewritten, the row is started afresh instead.
  void StartOverRow() {
    if (door_.io.started()) {
      door_.io.MoveLocalCursor(1, door_.io.CursorRow());
      door_.io.SetLocalColour(kLightGrey);
      door_.io.WriteLocal("\x1b[K");
    } else {
      EndLine();
    }
  }
  // Progress: the row started over with text and a name in light cyan.
  // As plain lines it goes out in one piece, the previous line's end
  // included: one write an account.
  void Progress(std::string_view text, std::string_view name) {
    if (door_.io.started()) {
      StartOverRow();
      Text(text);
      InColour(kLightCyan, name);
      return;
    }
    std::string piece = line_open_ ? "\r\n" : "";
    piece += text;
    piece += name;
    door_.io.WriteLocal(piece);
    line_open_ = true;
  }
  // ClearAll: the whole local screen; as plain lines, a fresh line, so a
  // report never joins the progress line before it.
  void ClearAll() {
    if (door_.io.started()) {
      door_.io.ClearLocalScreen(kLightGrey);
      line_open_ = false;
    } else {
      EndLine();
    }
  }

 private:
  Door& door_;
  bool line_open_ = false;
};

// LimitsTableWatch: the limits table as the file holds it now. setdesk
// replaces the file by a rename, so an open descriptor would never see a
// change: the path is looked at for every account, and the table read
// again only when the file there is another one or has changed.
struct LimitsTableWatch {
  std::optional<host::FileIdentity> read_from;  // the file the table was read from
};

// LimitsFor: the lookup for one account, from the table as it stands. A
// table gone missing is reported and the table read before is used; a
// level with no entry ends the program here, in the middle of the pass.
records::SessionLimits LimitsFor(Door& door, LocalScreen& local, uint16_t level, records::LimitsTable& table,
                                 LimitsTableWatch& watch) {
  const std::string path = door.HomePath(records::LimitsFileName);
  const std::optional<host::FileIdentity> now = host::IdentityOf(path);
  records::LimitsLookup lookup;
  if (now && watch.read_from == now) {
    lookup.limits = records::ChooseSessionLimits(table, level);
  } else {
    lookup = records::LookUpLimits(path, level, table);
    // Read whole now; a file that changes while it is read is read again
    // at the next account, as its identity then differs.
    watch.read_from = lookup.file_missing ? std::nullopt : now;
  }
  if (lookup.file_missing) {
    local.ClearAll();
    local.Line(records::LimitsMissingText(path));
  }
  if (!lookup.limits) {
    local.Line();
    // The two lines and the empty line after them.
    for (const std::string& line : records::LimitsLookupFailureLines()) local.Line(line);
    throw host::ProgramExit(0);
  }
  return *lookup.limits;
}

void UpdateAccounts(Door& door, LocalScreen& local) {
  const std::string path = door.HomePath(records::UserFileName);
  if (!host::FileExists(path)) {
    local.Line(Dot() + " Tolvane.Dat UserFile Can't Be Found " + Dot());
    return;
  }
  host::RecordFile file = records::OpenUserFile(path);
  const int16_t time_rate = door.configuration.DailyTimeInterest;
  const int16_t byte_rate = door.configuration.DailyByteInterest;
  records::LimitsTable table{};
  LimitsTableWatch watch;
  // The cursor reads ahead in big blocks and finds the end again at each:
  // an account appended during the pass is updated too. What it read shows
  // the name; the update works on the record as it stands under the lock.
  records::RecordCursor cursor(file);
  while (const auto bytes = cursor.Next()) {
    const uint64_t index = cursor.index();
    const records::UserAccount account = records::UserAccount::Decode(*bytes);
    local.Progress(Dot() + " Updating User Account : ", account.UserName.str());
    door.clock.PauseMs(kAccountPauseMs);

    const records::SessionLimits limits = LimitsFor(door, local, account.SecurityLevel, table, watch);
    // The balances are taken from the record as it stands under the lock,
    // not from the read above, so a change made meanwhile is not undone.
    records::UpdateAccount(file, index, [&](records::UserAccount& a) {
      a.ClearDailyCounters();
      a.TimeBalance = ApplyInterest(a.TimeBalance, time_rate, limits.MaxTimeBalance);
      a.KbyteBalance = ApplyInterest(a.KbyteBalance, byte_rate, limits.MaxKbyteBalance);
    });
  }
  local.Line();
  file.Close();
}

// PackFile: a file that is missing or empty is skipped without a word.
template <typename Pack>
void PackFile(Door& door, LocalScreen& local, std::string_view name, size_t record_size, std::string_view what,
              std::string_view counted, Pack pack) {
  const std::string path = door.HomePath(name);
  if (!host::FileExists(path) || host::FileSize(path).value_or(0) == 0) return;
  host::RecordFile file = host::RecordFile::Open(path, record_size, host::Access::ReadWrite);
  local.Line();
  local.Line(Dot() + " Packing " + std::string(records::ProgramName) + " " + std::string(what) +
             ", please wait " + Dot() + " ");
  const uint64_t removed = pack(file);
  local.Line(Dot() + " " + std::to_string(removed) + " " + std::string(counted) + " " + Dot());
  file.Close();
  door.clock.PauseMs(kPackPauseMs);
}

}  // namespace

bool TransactionAcknowledged(std::span<const uint8_t> record) {
  const uint32_t id = uint32_t{record[kTransactionIdOffset]} | (uint32_t{record[kTransactionIdOffset + 1]} << 8) |
                      (uint32_t{record[kTransactionIdOffset + 2]} << 16) |
                      (uint32_t{record[kTransactionIdOffset + 3]} << 24);
  return static_cast<int32_t>(id) == interbbs::kAcknowledgedId;
}

void MarkTransactionAcknowledged(std::span<uint8_t> record) {
  const uint32_t id = static_cast<uint32_t>(interbbs::kAcknowledgedId);
  for (size_t i = 0; i < 4; ++i) record[kTransactionIdOffset + i] = static_cast<uint8_t>(id >> (8 * i));
}

uint64_t PackPendingTransactions(host::RecordFile& file) {
  return records::PackRecords(file, TransactionAcknowledged, MarkTransactionAcknowledged);
}

namespace {

// The pass's own lock: held from the moment the pass is claimed to its end,
// so that no two passes ever overlap (the day's one and a sysop's /M). It
// lives in a file of its own, not on the configuration, because the
// configuration's lock is held only for one test-and-set: a node that finds
// the day's pass taken must go on at once, not wait for the pass to end.
//
// Lock order, so that nobody waits while holding the configuration: the
// day's claim holds the configuration and only tries the pass lock; /M
// waits for the pass lock first and takes the configuration after it.
class PassLock {
 public:
  explicit PassLock(Door& door)
      : file_(records::OpenLockFile(door.HomePath(kPassLockName))), byte_(file_, records::kPassLockByte) {}
  PassLock(const PassLock&) = delete;
  PassLock& operator=(const PassLock&) = delete;

  void Wait() {
    if (!byte_.held()) byte_.Wait(host::LockMode::Exclusive);
  }
  bool Try() { return byte_.Try(host::LockMode::Exclusive); }

 private:
  host::BinaryFile file_;
  host::ByteLock byte_;
};

enum class Claim { Always, WhenDue };
enum class Claimed { Yes, TakenToday, Busy };

// ClaimUnderLock: one locked step on a fresh read of the configuration.
// When the pass is wanted (always for /M, else only when the stored date is
// not today's) and the pass lock is held or can be had at once, today's
// date is stored before the configuration's lock is let go. Only the date
// is written, into the record as the file holds it now, so that nothing the
// sysop saved meanwhile is undone.
Claimed ClaimUnderLock(Door& door, Claim claim, PassLock& pass) {
  const std::string path = records::ConfigurationPath(door.state.HomeDirectory);
  host::RecordFile file = host::RecordFile::OpenOrCreate(path, records::ConfigurationRecord::kSize);
  host::FileLock lock(file.file());
  records::ConfigurationRecord fresh = file.Count() > 0 ? records::ReadConfiguration(file) : door.configuration;
  const std::string today = records::MaintenanceDateText(door.clock.Now());
  door.configuration.LastMaintenanceDate = fresh.LastMaintenanceDate;
  if (claim == Claim::WhenDue && fresh.LastMaintenanceDate.str() == today) return Claimed::TakenToday;
  if (claim == Claim::WhenDue && !pass.Try()) return Claimed::Busy;
  fresh.LastMaintenanceDate = today;
  door.configuration.LastMaintenanceDate = fresh.LastMaintenanceDate;
  records::SaveConfiguration(file, fresh);
  return Claimed::Yes;
}

// ClaimPass: the pass lock held and today's date stored, or nothing when
// the day's pass is taken already.
std::unique_ptr<PassLock> ClaimPass(Door& door, Claim claim) {
  auto pass = std::make_unique<PassLock>(door);
  if (claim == Claim::Always) pass->Wait();
  switch (ClaimUnderLock(door, claim, *pass)) {
    case Claimed::Yes:
      return pass;
    case Claimed::TakenToday:
      return nullptr;
    case Claimed::Busy:
      break;
  }
  // A pass that began before today is still running (a day's one that
  // began before midnight, or a sysop's /M): today's waits for it, then
  // looks at the date again, which that pass may have stored meanwhile.
  pass->Wait();
  if (ClaimUnderLock(door, claim, *pass) == Claimed::Yes) return pass;
  return nullptr;
}

void RunPass(Door& door) {
  LocalScreen local(door);
  const std::string version = std::string(records::ProgramName) + " v" + std::string(records::VersionText);
  local.Line(std::string(1, kBlock) + " " + version + " - RemoteAccess TimeBank System " + std::string(1, kBlock));
  local.Line(std::string(records::CreditText));
  local.Line();

  // A change a crash left half done lands before anything is packed; old
  // entries of the applied-packet ledger go.
  interbbs::MaintainLedger(door.state.HomeDirectory, door.clock.Now());
  UpdateAccounts(door, local);
  PackFile(door, local, records::MessageFileName, records::MessageRecord::kSize, "internal messages file",
           "message(s) deleted.", [](host::RecordFile& f) { return records::PackMessages(f); });
  PackFile(door, local, interbbs::kPendingTransactionsName, interbbs::kTransactionRecordSize,
           "interBBS transactions file", "acknowledged transaction(s) deleted.",
           [](host::RecordFile& f) { return PackPendingTransactions(f); });

  local.Line();
  local.Line(Dot() + " Maintenance Completed " + Dot());
}

}  // namespace

void DailyMaintenance(Door& door) {
  // The date first, before any other file is touched (ClaimPass).
  const std::unique_ptr<PassLock> pass = ClaimPass(door, Claim::Always);
  RunPass(door);
}

bool DailyMaintenanceIfDue(Door& door) {
  const std::unique_ptr<PassLock> pass = ClaimPass(door, Claim::WhenDue);
  if (!pass) return false;
  RunPass(door);
  return true;
}

}  // namespace door
