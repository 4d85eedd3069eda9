#include "door/daily_maintenance.h"

#include <algorithm>
#include <cerrno>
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
#include "records/bank_unit.h"
#include "records/limits_file.h"
#include "records/message_file.h"
#include "records/message_record.h"
#include "records/pack.h"
#include "records/record_cursor.h"
#include "records/text.h"
#include "records/user_file.h"

namespace door {

namespace {

constexpr char kBlock = '\xFE';      // "■"
constexpr uint8_t kLightCyan = 11;
constexpr uint8_t kLightGrey = 7;

constexpr size_t kTransactionIdOffset =
    interbbs::kTransactionRecordFields.OffsetOf(&interbbs::TransactionRecord::TransactionId);

constexpr unsigned kAccountPauseMs = 100;
constexpr uint64_t kProgressSpacingMs = 50;
constexpr unsigned kPackPauseMs = 500;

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
// change: the path is looked at once for every chunk of accounts, under the
// chunk's lock, and the table read again only when the file there is
// another one or has changed. A table saved during a chunk holds from the
// next chunk on.
struct LimitsTableWatch {
  records::LimitsTable table{};
  std::optional<host::FileIdentity> read_from;  // the file the table was read from
};

// RefreshLimitsTable: the table as it stands. A table gone missing is
// reported, and the table read before is used.
void RefreshLimitsTable(Door& door, LocalScreen& local, LimitsTableWatch& watch) {
  const std::string path = door.HomePath(records::LimitsFileName);
  const std::optional<host::FileIdentity> now = host::IdentityOf(path);
  if (now && watch.read_from == now) return;
  records::LimitsLoad load = records::ReadLimitsFile(path);
  if (load.state == records::LimitsFileState::kMissing) {
    watch.read_from = std::nullopt;
    local.ClearAll();
    local.Line(records::LimitsMissingText(path));
    return;
  }
  if (load.state == records::LimitsFileState::kTooShort) host::IoErrorStop("read", path, EIO);
  watch.table = load.table;
  // Read whole now; a file that changes while it is read is read again at
  // the next chunk, as its identity then differs.
  watch.read_from = now;
}

// ProgressPacer: a progress line is shown only when kProgressSpacingMs
// have gone by since the last one shown; the Part's pause between accounts
// always leaves that much, so only a pass without pauses skips any.
class ProgressPacer {
 public:
  explicit ProgressPacer(host::Clock& clock) : clock_(clock) {}
  bool Due() {
    const uint64_t now = clock_.MonotonicMs();
    if (shown_ && now - last_ms_ < kProgressSpacingMs) return false;
    shown_ = true;
    last_ms_ = now;
    return true;
  }

 private:
  host::Clock& clock_;
  bool shown_ = false;
  uint64_t last_ms_ = 0;
};

// AccountChunk: up to kAccountsPerChunk consecutive accounts, by the names
// the walk read for their progress lines.
struct AccountChunk {
  uint64_t first = 0;
  std::vector<std::string> names;
};

struct ChunkOutcome {
  std::optional<size_t> failed;  // the account whose level has no limits
};

// UpdateChunk: under one lock of the user file, the chunk's accounts as
// they stand are read at once, cleared and credited their interest, and
// written back at once. An account whose level has no limits stops the
// chunk there: those before it are written, it and those after are not.
ChunkOutcome UpdateChunk(Door& door, LocalScreen& local, host::RecordFile& file, const AccountChunk& chunk,
                         LimitsTableWatch& watch) {
  const int16_t time_rate = door.configuration.DailyTimeInterest;
  const int16_t byte_rate = door.configuration.DailyByteInterest;
  const size_t size = records::UserAccount::kSize;
  ChunkOutcome outcome;
  // A unit left half done by a crash lands first, so the changes are made
  // to the records as they now stand.
  const records::BankUnit held(file);
  RefreshLimitsTable(door, local, watch);
  const uint64_t count = file.Count();
  const size_t there = chunk.first >= count ? 0 : static_cast<size_t>(std::min<uint64_t>(chunk.names.size(), count - chunk.first));
  std::vector<uint8_t> bytes(there * size);
  file.file().ReadAt(chunk.first * size, bytes);
  size_t done = 0;
  for (; done < there; ++done) {
    const std::span<uint8_t, records::UserAccount::kSize> record(bytes.data() + done * size, size);
    records::UserAccount a = records::UserAccount::Decode(record);
    const std::optional<records::SessionLimits> limits = records::ChooseSessionLimits(watch.table, a.SecurityLevel);
    if (!limits) {
      outcome.failed = done;
      break;
    }
    a.ClearDailyCounters();
    a.TimeBalance = ApplyInterest(a.TimeBalance, time_rate, limits->MaxTimeBalance);
    a.KbyteBalance = ApplyInterest(a.KbyteBalance, byte_rate, limits->MaxKbyteBalance);
    const auto updated = a.Encode();
    std::copy(updated.begin(), updated.end(), record.begin());
  }
  if (done > 0) file.file().WriteAt(chunk.first * size, std::span<const uint8_t>(bytes.data(), done * size));
  return outcome;
}

void UpdateAccounts(Door& door, LocalScreen& local) {
  const std::string path = door.HomePath(records::UserFileName);
  if (!host::FileExists(path)) {
    local.Line(records::DotText + " Tolvane.Dat UserFile Can't Be Found " + records::DotText);
    return;
  }
  host::RecordFile file = records::OpenUserFile(path);
  LimitsTableWatch watch;
  ProgressPacer pacer(door.clock);
  const std::string updating = records::DotText + " Updating User Account : ";
  // The cursor reads ahead in big blocks and finds the end again at each:
  // an account appended during the pass is updated too. What it read shows
  // the names; the update works on the records as they stand under the lock.
  records::RecordCursor cursor(file);
  std::optional<uint64_t> shown;  // the account whose progress line is up
  std::optional<uint64_t> last;   // the last account walked, and its name
  std::string last_name;
  AccountChunk chunk;
  for (bool more = true; more;) {
    chunk.names.clear();
    while (chunk.names.size() < kAccountsPerChunk) {
      const auto bytes = cursor.Next();
      if (!bytes) {
        more = false;
        break;
      }
      if (chunk.names.empty()) chunk.first = cursor.index();
      chunk.names.push_back(records::UserAccount::Decode(*bytes).UserName.str());
    }
    if (chunk.names.empty()) break;
    for (size_t i = 0; i < chunk.names.size(); ++i) {
      if (pacer.Due()) {
        local.Progress(updating, chunk.names[i]);
        shown = chunk.first + i;
      }
      door.clock.PauseMs(kAccountPauseMs);
    }
    const ChunkOutcome outcome = UpdateChunk(door, local, file, chunk, watch);
    if (outcome.failed) {
      // The account the pass stopped at is the one on the screen.
      if (shown != chunk.first + *outcome.failed) local.Progress(updating, chunk.names[*outcome.failed]);
      local.Line();
      // The two lines and the empty line after them.
      for (const std::string& line : records::LimitsLookupFailureLines()) local.Line(line);
      throw host::ProgramExit(0);
    }
    last = chunk.first + chunk.names.size() - 1;
    last_name = chunk.names.back();
  }
  // The last account is always shown, whatever lines were skipped.
  if (last && shown != last) local.Progress(updating, last_name);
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
  local.Line(records::DotText + " Packing " + std::string(records::ProgramName) + " " + std::string(what) +
             ", please wait " + records::DotText + " ");
  const uint64_t removed = pack(file);
  local.Line(records::DotText + " " + std::to_string(removed) + " " + std::string(counted) + " " + records::DotText);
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

uint64_t PackPendingTransactions(host::RecordFile& file) {
  return records::PackRecords(file, TransactionAcknowledged);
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
  local.Line(records::DotText + " Maintenance Completed " + records::DotText);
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
