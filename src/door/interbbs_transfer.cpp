#include "door/interbbs_transfer.h"

#include <algorithm>
#include <cerrno>
#include <span>
#include <set>
#include <string>
#include <vector>

#include "door/account_write_back.h"
#include "door/amount_entry.h"
#include "door/conventions.h"
#include "door/door.h"
#include "door/messages_screen.h"
#include "door/transfer_screen.h"
#include "door/transfer_rules.h"
#include "host/exit.h"
#include "host/file.h"
#include "host/launch.h"
#include "host/path.h"
#include "interbbs/address.h"
#include "interbbs/network_list.h"
#include "interbbs/pending_transactions.h"
#include "interbbs/transaction_record.h"
#include "records/record_cursor.h"
#include "records/text.h"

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
  const std::string own_name = records::Capitals(list.boards[own].name);
  for (size_t i = 0; i < list.boards.size(); ++i) {
    const interbbs::BoardEntry& board = list.boards[i];
    if (records::Capitals(board.name) == own_name) continue;
    if (!AddressFarlinkAccepts(board.address)) continue;
    RememberedLine(door);
    ColourText(door.screen, kTransferTo);
    ShowInMenuColour(door, board.name);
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

PendingNames ReadPendingNames(const host::RecordFile& pending) {
  PendingNames names;
  records::RecordCursor cursor(pending);
  while (auto bytes = cursor.Next()) {
    const interbbs::TransactionRecord record =
        interbbs::TransactionRecord::Decode(bytes->first<interbbs::kTransactionRecordSize>());
    if (record.transaction_id == interbbs::kAcknowledgedId) continue;
    names.ids.insert(record.transaction_id);
    names.packets.insert(interbbs::PacketName(record.transaction_id));
  }
  return names;
}

std::string PacketFileName(int32_t transaction_id) { return interbbs::PacketName(transaction_id) + ".XFR"; }

// RecordTransfer: appends the record to "Farlink.Dat" and writes it alone as
// its packet, both in the current directory. Under the pending file's lock
// the record gets an identifier that no pending transfer and no packet
// lying here uses, so no packet replaces another and no receipt can settle
// the wrong transfer, also when two nodes send at once. Returns the packet's
// file name.
std::string RecordTransfer(interbbs::TransactionRecord& record, std::string_view caller_name,
                           std::string_view clock_text) {
  host::RecordFile pending =
      host::RecordFile::OpenOrCreate(interbbs::kPendingTransactionsName, interbbs::kTransactionRecordSize);
  std::string packet;
  {
    host::FileLock lock(pending.file());
    const PendingNames names = ReadPendingNames(pending);
    const std::optional<int32_t> id = ChooseTransactionId(caller_name, clock_text, [&names](int32_t candidate) {
      const std::string name = interbbs::PacketName(candidate);
      return names.ids.count(candidate) != 0 || names.packets.count(name) != 0 ||
             host::FileExists(name + ".XFR");
    });
    // Every packet name in use: no packet can be written without replacing
    // another one.
    if (!id) host::IoErrorStop("create", "*.XFR", EEXIST);
    record.transaction_id = *id;
    packet = PacketFileName(*id);
    const interbbs::TransactionRecord::Bytes bytes = record.Encode();
    pending.Append(bytes);
    host::BinaryFile file = host::BinaryFile::Create(packet);
    file.WriteAt(0, bytes);
    file.Close();
  }
  pending.Close();
  return packet;
}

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

// PostTransfer: the pending record and the packet, then the caller's
// account at once (a dropped line later must not keep in the account what
// is already on its way), then Farlink.
void PostTransfer(Door& door, interbbs::TransactionRecord& record, std::string_view clock_text) {
  const std::string packet = RecordTransfer(record, door.state.CallerName, clock_text);
  SaveCallerAccount(door);
  LaunchFarlink(door, packet);
}

// SendAmount: the accepted amount leaves the account and travels.
void SendAmount(Door& door, interbbs::TransactionRecord& record, bool minutes, uint16_t amount,
                std::string_view clock_text) {
  if (minutes) {
    door.account.TimeBalance = CutBalance(int64_t{door.account.TimeBalance} - amount);
    record.minutes = amount;
  } else {
    door.account.KbyteBalance = CutBalance(int64_t{door.account.KbyteBalance} - amount);
    record.kbytes = amount;
  }
  door.LogEvent(std::string(minutes ? " - InterBBS Time Transaction processed to "
                                    : " - InterBBS Kbyte Transaction processed to ") +
                record.to_address.str());
  if (minutes) {
    PostTransfer(door, record, clock_text);
    AppendTransferEntry(door, minutes, amount);
  } else {
    AppendTransferEntry(door, minutes, amount);
    PostTransfer(door, record, clock_text);
  }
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
  const bool can_send = own && AddressFarlinkAccepts(list.boards[*own].address);
  const std::optional<size_t> chosen = can_send ? ChooseBoard(door, list, *own) : std::nullopt;
  if (!chosen) {
    RememberedLine(door);
    ColourText(s, kNoMoreBoards);
    PressAKey(s);
    return;
  }
  const interbbs::BoardEntry& to_board = list.boards[*chosen];
  const interbbs::BoardEntry& own_board = list.boards[*own];

  // Filling the record.
  RememberedLine(door);
  ColourText(s, kExactUserName);
  const std::string to_user = InputField(s, kUserNameField, true);
  interbbs::TransactionRecord record = interbbs::NewTransactionRecord();
  record.to_board_number = to_board.number;
  record.to_address = to_board.address;
  record.from_board_number = own_board.number;
  record.from_address = own_board.address;
  record.from_user = records::Capitals(door.state.CallerName);
  record.to_user = to_user;
  const std::string clock_text = records::ClockText(door.clock.Now());
  record.transaction_id = interbbs::TransactionId(door.state.CallerName, clock_text);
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
  switch (JudgeTransfer(answer.value, std::min(available, balance))) {
    case AmountVerdict::Nothing:
      return;
    case AmountVerdict::Refused:
      StartOfLineCleared(door);
      ColourText(s, kTransferRefusal);
      PressAKey(s);
      return;
    case AmountVerdict::Accepted:
      SendAmount(door, record, minutes, static_cast<uint16_t>(answer.value), clock_text);
      return;
  }
}

}  // namespace door
