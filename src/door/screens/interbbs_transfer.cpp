#include "door/screens/interbbs_transfer.h"

#include <algorithm>
#include <cerrno>
#include <span>
#include <set>
#include <string>
#include <vector>

#include "door/account_write_back.h"
#include "door/door.h"
#include "door/rules/transfer_rules.h"
#include "door/screens/amount_entry.h"
#include "door/screens/conventions.h"
#include "door/screens/messages_screen.h"
#include "door/screens/transfer_screen.h"
#include "host/exit.h"
#include "host/file.h"
#include "host/launch.h"
#include "host/path.h"
#include "interbbs/address.h"
#include "interbbs/network_list.h"
#include "interbbs/packet_ledger.h"
#include "interbbs/pending_transactions.h"
#include "interbbs/transaction_record.h"
#include "records/bank_book.h"
#include "records/journal.h"
#include "records/record_cursor.h"
#include "records/text.h"
#include "records/user_file.h"

namespace door {

namespace {

constexpr size_t kUserNameField = 35;
// Far more than the 65536 packet names there are: running out means the
// names are all in use, not that the search was unlucky.
constexpr int kIdentifierTries = 1 << 20;

constexpr std::string_view kTransferTo = " Transfer To: ";
constexpr std::string_view kBoardQuestion = "? (Y/N/Q): ";
constexpr std::string_view kNoMoreBoards = " Sorry, no more BBS's are available. Press a key ... ";
constexpr std::string_view kExactUserName = " Enter EXACT username to transfer to: ";
constexpr std::string_view kUnitQuestion = " Transfer (T)ime or (K)bytes? (T/K): ";
constexpr std::string_view kFarlinkProgram = "Farlink.Exe";

// ReadList: the whole network list, by its bare name in the current
// directory, as the transfer screen found it and as Farlink reads it (the
// door runs in its home directory wherever interBBS transfers are used); a
// list that cannot be opened or read ends the door with the input/output
// error report.
interbbs::NetworkList ReadList() {
  host::BinaryFile file = host::BinaryFile::Open(interbbs::kNetworkListName, host::Access::ReadOnly);
  std::string text(file.Size(), '\0');
  file.ReadAt(0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()));
  file.Close();
  return interbbs::ParseNetworkList(text);
}

// ChooseBoard: offers every other board in file order until the caller takes
// one or answers Q. Entries named as the own board are never offered, nor
// are boards whose address Farlink would refuse.
std::optional<size_t> ChooseBoard(Door& door, const interbbs::NetworkList& list, size_t own) {
  const std::string own_name = records::Capitals(list.Boards[own].Name);
  for (size_t i = 0; i < list.Boards.size(); ++i) {
    const interbbs::BoardEntry& board = list.Boards[i];
    if (records::Capitals(board.Name) == own_name) continue;
    if (!AddressFarlinkAccepts(board.Address)) continue;
    RememberedLine(door);
    ColourText(door.screen, kTransferTo);
    ShowInMenuColour(door, board.Name);
    ColourText(door.screen, kBoardQuestion);
    const char answer = SingleKeyQuestion(door.screen, "YNQ");
    if (answer == 'Y') return i;
    if (answer == 'Q') return std::nullopt;
  }
  return std::nullopt;
}

// PendingNames: the identifiers and packet names of the transfers still
// pending in "Farlink.Dat" (acknowledged records carry -1 and hold neither).
struct PendingNames {
  std::set<int32_t> ids;
  std::set<std::string> packets;
};

PendingNames ReadPendingNames() {
  PendingNames names;
  int error = 0;
  auto pending = host::RecordFile::TryOpen(interbbs::kPendingTransactionsName, interbbs::kTransactionRecordSize,
                                           host::Access::ReadOnly, &error);
  if (!pending) {
    if (error != ENOENT) host::IoErrorStop("open", interbbs::kPendingTransactionsName, error);
    return names;
  }
  // Shared, and let go before the unit takes the file's own lock.
  host::SharedFileLock lock(pending->file());
  records::RecordCursor cursor(*pending);
  while (auto bytes = cursor.Next()) {
    const interbbs::TransactionRecord record =
        interbbs::TransactionRecord::Decode(bytes->first<interbbs::kTransactionRecordSize>());
    if (record.TransactionId == interbbs::kAcknowledgedId) continue;
    names.ids.insert(record.TransactionId);
    names.packets.insert(interbbs::PacketName(record.TransactionId));
  }
  return names;
}

std::string PacketFileName(int32_t transaction_id) { return interbbs::PacketName(transaction_id) + ".XFR"; }

// LaunchFarlink: "Farlink.Exe" of the home directory posts the packet, when
// the launcher can find it; otherwise the packet waits for a later run.
// Farlink's console is for the sysop: in a remote session the door's own
// standard output is the caller's connection, so Farlink writes to the
// local screen's terminal, or to nothing when there is none, and reads
// nothing.
void LaunchFarlink(Door& door, const std::string& packet) {
  const std::string program = door.HomePath(kFarlinkProgram);
  if (!host::FindProgram(program)) return;
  host::LaunchHooks streams;
  const int local_terminal = door.io.LocalTerminalDescriptor();
  streams.child_stdin = host::kNullStream;
  streams.child_stdout = local_terminal >= 0 ? local_terminal : host::kNullStream;
  streams.child_stderr = streams.child_stdout;
  (void)RunFromDoor(door, program + " " + packet, streams);
}

// TakeAndRecord: one unit that a crash cannot split: the amount leaves the
// caller's account (with the session's other changes merged, as every save
// does), the transfer is appended to "Farlink.Dat", written alone as its
// packet, noted in the ledger as a packet to post (so that a farlink run
// posts it should this door stop before it runs farlink) and entered in the
// bank book. The user file is locked from the check of the balance to the
// end. Under that lock the record gets an identifier that no pending
// transfer and no packet lying here uses, so no packet replaces another and
// no receipt can settle the wrong transfer, also when two nodes send at
// once. Returns the packet's file name, or nothing when the balance no
// longer holds the amount (another node took from it meanwhile).
std::optional<std::string> TakeAndRecord(Door& door, interbbs::TransactionRecord& record, bool minutes,
                                         uint16_t amount, std::string_view clock_text) {
  // The unit refreshes the caller's account: the session's changes merged
  // onto the record as it stands under the lock.
  DoorUnit unit(door);
  records::UserAccount after = door.account;
  uint16_t& balance = minutes ? after.TimeBalance : after.KbyteBalance;
  if (balance < amount) return std::nullopt;
  balance = static_cast<uint16_t>(balance - amount);
  if (minutes)
    record.Minutes = amount;
  else
    record.Kbytes = amount;

  const PendingNames names = ReadPendingNames();
  const std::optional<int32_t> id =
      ChooseTransactionId(door.state.CallerName, clock_text, [&names](int32_t candidate) {
        const std::string name = interbbs::PacketName(candidate);
        return names.ids.count(candidate) != 0 || names.packets.count(name) != 0 || host::FileExists(name + ".XFR");
      });
  // Every packet name in use: no packet can be written without replacing
  // another one.
  if (!id) host::IoErrorStop("create", "*.XFR", EEXIST);
  record.TransactionId = *id;
  const std::string packet = PacketFileName(*id);
  const interbbs::TransactionRecord::Bytes bytes = record.Encode();

  records::BankBookEntry entry;
  if (minutes) {
    entry.Action = "TRANS-T";
    entry.Wt = amount;
    entry.TBal = after.TimeBalance;
  } else {
    entry.Action = "TRANS-K";
    entry.Wk = amount;
    entry.KBal = after.KbyteBalance;
  }
  const host::DateTime now = door.clock.Now();
  unit.SetCaller(after);
  unit.work()
      .AppendRecord(interbbs::kPendingTransactionsName, bytes, records::FileLocking::Lock)
      .CreateFile(packet, bytes)
      .AppendRecord(interbbs::kLedgerName,
                    interbbs::NewLedgerEntry(interbbs::LedgerKind::Sent, packet, bytes, 0, now).Encode(),
                    records::FileLocking::Lock);
  unit.AppendEntry(entry, now);
  unit.Commit();
  return packet;
}

// SendAmount: the accepted amount leaves the account and travels. False
// when it is no longer there to send.
bool SendAmount(Door& door, interbbs::TransactionRecord& record, bool minutes, uint16_t amount,
                std::string_view clock_text) {
  const std::optional<std::string> packet = TakeAndRecord(door, record, minutes, amount, clock_text);
  if (!packet) return false;
  // The account is saved already; this puts EXITINFO.BBS in step with it.
  SaveCallerAccount(door);
  door.LogEvent(std::string(minutes ? " - InterBBS Time Transaction processed to "
                                    : " - InterBBS Kbyte Transaction processed to ") +
                record.ToAddress.str());
  LaunchFarlink(door, *packet);
  return true;
}

}  // namespace

bool AddressFarlinkAccepts(std::string_view address) {
  for (char c : address)
    if (static_cast<uint8_t>(c) < 32 || c == 127) return false;
  return interbbs::ParseAddress(address).has_value();
}

std::optional<int32_t> ChooseTransactionId(std::string_view caller_name, std::string_view clock_text,
                                           const std::function<bool(int32_t)>& taken) {
  const auto usable = [&taken](int32_t id) { return id != interbbs::kAcknowledgedId && !taken(id); };
  const int32_t first = interbbs::TransactionId(caller_name, clock_text);
  if (usable(first)) return first;
  for (int counter = 1; counter <= kIdentifierTries; ++counter) {
    const int32_t id = interbbs::TransactionId(caller_name, std::string(clock_text) + std::to_string(counter));
    if (usable(id)) return id;
  }
  return std::nullopt;
}

void InterBbsTransfer(Door& door) {
  ScreenContext& s = door.screen;
  const uint16_t time_available = door.account.TimeBalance;
  const uint16_t kbytes_available = door.account.KbyteBalance;

  // Choosing the board. Without the own entry, or with an own address
  // Farlink refuses, no transfer could be posted or come back, so nothing
  // is offered then.
  const interbbs::NetworkList list = ReadList();
  const std::optional<size_t> own =
      interbbs::FindOwnBoard(list, door.configuration.BbsName.str(), interbbs::OwnBoardMatch::Last);
  const bool can_send = own && AddressFarlinkAccepts(list.Boards[*own].Address);
  const std::optional<size_t> chosen = can_send ? ChooseBoard(door, list, *own) : std::nullopt;
  if (!chosen) {
    RememberedLine(door);
    ColourText(s, kNoMoreBoards);
    PressAKey(s);
    return;
  }
  const interbbs::BoardEntry& to_board = list.Boards[*chosen];
  const interbbs::BoardEntry& own_board = list.Boards[*own];

  // Filling the record.
  RememberedLine(door);
  ColourText(s, kExactUserName);
  const std::string to_user = InputField(s, kUserNameField, true);
  interbbs::TransactionRecord record = interbbs::NewTransactionRecord();
  record.ToBoardNumber = to_board.Number;
  record.ToAddress = to_board.Address;
  record.FromBoardNumber = own_board.Number;
  record.FromAddress = own_board.Address;
  record.FromUser = records::Capitals(door.state.CallerName);
  record.ToUser = to_user;
  const std::string clock_text = records::ClockText(door.clock.Now());
  record.TransactionId = interbbs::TransactionId(door.state.CallerName, clock_text);
  RememberedLine(door);
  ColourText(s, kUnitQuestion);
  const bool minutes = SingleKeyQuestion(s, "TK") == 'T';

  // Taking the amount.
  const uint16_t available = minutes ? time_available : kbytes_available;
  StartOfLineCleared(door);
  const AmountAnswer answer = AskTransferAmount(door, minutes, available);

  // Another node may have taken from the account while the caller typed:
  // what leaves it must still be there.
  RefreshCallerAccount(door);
  const uint16_t balance = minutes ? door.account.TimeBalance : door.account.KbyteBalance;
  AmountVerdict verdict = JudgeTransfer(answer.value, std::min(available, balance));
  // Peers read the amount as signed: more than that would never arrive.
  if (answer.value > kLargestPeerAmount) verdict = AmountVerdict::Refused;
  if (verdict == AmountVerdict::Accepted &&
      !SendAmount(door, record, minutes, static_cast<uint16_t>(answer.value), clock_text))
    verdict = AmountVerdict::Refused;
  switch (verdict) {
    case AmountVerdict::Nothing:
    case AmountVerdict::Accepted:
      return;
    case AmountVerdict::Refused:
      StartOfLineCleared(door);
      ColourText(s, kTransferRefusal);
      PressAKey(s);
      return;
  }
}

}  // namespace door
