#include "interbbs/processor.h"

#include <algorithm>
#include <optional>

#include "host/exit.h"
#include "host/file.h"
#include "host/path.h"
#include "interbbs/address.h"
#include "interbbs/file_attach_post.h"
#include "interbbs/network_list.h"
#include "interbbs/pending_transactions.h"
#include "interbbs/transaction_record.h"
#include "records/configuration_file.h"
#include "records/identity.h"
#include "records/limits_file.h"
#include "records/message_file.h"
#include "records/text.h"
#include "records/user_file.h"

namespace interbbs {

namespace {

// "·" in code page 437.
const std::string kDot = "\xFA";

const std::string kLimitsName = "Limits.cfg";

std::string Number(int v) { return std::to_string(v); }

std::string StemOf(const std::string& name) { return name.substr(0, name.find('.')); }

bool IsAbsolute(const std::string& path) {
  if (!path.empty() && host::IsSeparator(path[0])) return true;
  return path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// A record file of exactly one record, as packets and receipts are.
struct RecordRead {
  bool opened = false;
  std::optional<std::string> fault;  // why the bytes are no record
  TransactionRecord record;
};

RecordRead ReadRecordFile(const std::string& path) {
  RecordRead read;
  auto file = host::BinaryFile::TryOpen(path, host::Access::ReadOnly);
  if (!file) return read;
  read.opened = true;
  uint64_t size = file->Size();
  if (size != kTransactionRecordSize) {
    // Never read a file of the wrong size, however large it claims to be.
    read.fault = "size is " + std::to_string(size) + " bytes, not " + std::to_string(kTransactionRecordSize);
    return read;
  }
  TransactionRecord::Bytes bytes{};
  file->ReadAt(0, bytes);
  read.fault = InboundFault(bytes);
  if (!read.fault) read.record = TransactionRecord::Decode(bytes);
  return read;
}

class Processor {
 public:
  Processor(host::Clock& clock, ProcessorConsole& console) : clock_(clock), console_(console) {}

  int Run(const std::vector<std::string>& arguments) {
    messages_ = records::MessageWriter::Open(records::MessageFileName);
    if (!StartOfRun()) return 0;
    std::string argument = arguments.empty() ? std::string() : arguments[0];
    std::string capitals = records::Capitals(argument);
    if (arguments.empty()) {
      Banner();
      console_.Line(" " + kDot + " Nothing to Do! " + kDot);
    } else if (capitals.find(".XFR") != std::string::npos) {
      PostFile(argument);
    } else if (capitals == "INBOUND") {
      Inbound();
    }
    messages_.Close();
    return 0;
  }

 private:
  void Banner() {
    console_.EndLine();
    console_.ColourLine(" " + kDot + " " + std::string(records::ProgramName) + " v" +
                        std::string(records::VersionText) + "- InterBBS Transaction Processor " + kDot);
    console_.EndLine();
  }

  bool StartOfRun() {
    records::ConfigurationLoad config = records::LoadProcessorConfiguration();
    if (config.state == records::ConfigurationState::kMissing) {
      Banner();
      console_.ColourLine(records::ProcessorConfigurationMissingText());
      console_.EndLine();
      return false;
    }
    // Shorter than its record: the read fails as any read past the end.
    if (config.state != records::ConfigurationState::kLoaded)
      host::IoErrorStop("read", records::ProcessorConfigurationFileName, 0);
    config_ = config.record;

    auto list = ReadNetworkList(kNetworkListName);
    if (!list) {
      Banner();
      console_.Line(" " + kDot + " FARLINK.CFG Can't Be Found In Current Directory " + kDot);
      console_.EndLine();
      return false;
    }
    list_ = std::move(*list);
    std::optional<size_t> own = FindOwnBoard(list_, config_.BbsName.str(), OwnBoardMatch::First);

    records::LimitsLoad limits = records::ReadLimitsFile(kLimitsName);
    if (limits.state == records::LimitsFileState::kMissing) {
      console_.ClearScreen();
      console_.EndLine();
      console_.ColourLine(records::ProcessorLimitsMissingText());
      console_.EndLine();
    }
    limits_ = limits.table;

    if (!own) {
      Banner();
      console_.Line(" " + kDot + " Recieving BBS can't be found in FARLINK.CFG " + kDot);
      console_.EndLine();
      return false;
    }
    own_ = list_.boards[*own];
    return true;
  }

  // A record's board number is ours only when it is not negative.
  bool IsOwnBoard(int16_t number) const { return number >= 0 && number == own_.number; }

  // Posting a packet or receipt: a file attach to the board at the record's
  // ToAddress, the file's full path as subject.
  void PostFile(const std::string& name) {
    RecordRead read = ReadRecordFile(name);
    if (!read.opened) {
      console_.Line(" " + kDot + " " + name + " can't be read, not posted " + kDot);
      return;
    }
    if (read.fault) {
      console_.Line(" " + kDot + " " + name + " is damaged (" + *read.fault + "), not posted " + kDot);
      return;
    }
    const std::string path = SubjectPath(name);
    if (!SubjectFits(path)) return;
    FileAttachPost post;
    post.area_id = ("F" + list_.netmail_dir).substr(0, 128);
    post.sender_name = std::string(records::ProgramName) + " Transaction Manager";
    post.recipient_name = "SysOp";
    post.destination = *ParseAddress(read.record.to_address.str());
    post.origin = *ParseAddress(read.record.from_address.str());
    post.file_path = path;
    if (PostFileAttach(post, clock_, console_) == PostResult::WriteFailed)
      console_.Line(" " + kDot + " Netmail for " + name + " could not be written in " + list_.netmail_dir + " " + kDot);
  }

  // SubjectPath: the full path of a file to attach, as the subject names it.
  static std::string SubjectPath(const std::string& name) {
    return IsAbsolute(name) ? name : host::AppendSeparator(host::CurrentDirectory()) + name;
  }

  // The mailer is sent the path exactly: one that would not fit into the
  // subject is not cut but refused, and the file waits for a later run.
  bool SubjectFits(const std::string& path) {
    if (path.size() <= kSubjectLimit) return true;
    console_.Line(" " + kDot + " Can't post " + path + ": the path passes the " + Number(kSubjectLimit) +
                  " characters of a netmail subject " + kDot);
    return false;
  }

  // LeaveInboundAndPost: the applied packet leaves the inbound, and only then
  // is its receipt sent. A packet that cannot be removed would be applied
  // again once the mailer has sent and deleted the receipt that guards it, so
  // the receipt then stands unsent, and the next run tries again.
  void LeaveInboundAndPost(const std::string& name, const std::string& receipt_name) {
    if (host::RemoveFile(inbound_ + name))
      PostFile(receipt_name);
    else
      console_.Line(" " + kDot + " Packet " + name + " can't be removed from " + inbound_ + " " + kDot);
  }

  void Inbound() {
    Banner();
    if (!host::FileExists(records::UserFileName)) {
      console_.ColourLine(kDot + " TOLVANE.DAT UserFile Can't Be Found. " + kDot);
      console_.EndLine();
      return;
    }
    users_ = records::OpenUserFile(records::UserFileName);
    inbound_ = host::AppendSeparator(list_.inbound_dir);
    // The lists are taken before any file is handled, so each is handled once.
    for (const std::string& name : host::ListMatching(inbound_, "*.RET")) ApplyReceipt(name);
    for (const std::string& name : host::ListMatching(inbound_, "*.XFR")) {
      ApplyPacket(name);
      console_.EndLine();
    }
    users_.Close();
  }

  // ReadInbound: the record of an arrived file. A damaged one is reported and
  // moved to .BAD before anything else happens.
  std::optional<TransactionRecord> ReadInbound(const std::string& name) {
    RecordRead read = ReadRecordFile(inbound_ + name);
    if (!read.opened) {
      console_.Line(" " + kDot + " " + name + " can't be read " + kDot);
      return std::nullopt;
    }
    if (read.fault) {
      console_.Line(" " + kDot + " File " + name + " is damaged (" + *read.fault + "). Renamed to .BAD " + kDot + " ");
      MoveToBad(name, StemOf(name) + ".BAD");
      return std::nullopt;
    }
    return read.record;
  }

  void MoveToBad(const std::string& name, const std::string& bad_name) {
    // Never over an earlier .BAD file: this one then stays where it is.
    if (host::RenameNoReplace(inbound_ + name, bad_name) != 0)
      console_.Line(" " + kDot + " " + name + " could not be renamed to " + bad_name + ", it stays in place " + kDot);
  }

  void ApplyPacket(const std::string& name) {
    console_.ColourLine(" " + kDot + " Processing Transaction File: " + name + " " + kDot);
    std::optional<TransactionRecord> packet = ReadInbound(name);
    if (!packet) return;
    if (!IsOwnBoard(packet->to_board_number)) {
      if (IsOwnBoard(packet->from_board_number)) {
        console_.Line(" " + kDot + " Packet " + name + " is from us to (" + packet->to_address.str() + ") " + kDot + " ");
        console_.Line(" " + kDot + " This file is in the WRONG directory. Check your path setup. " + kDot + " ");
      } else {
        console_.Line(" " + kDot + " Packet " + name + " is not for us. Renamed to .BAD " + kDot + " ");
        MoveToBad(name, PacketName(packet->transaction_id) + ".BAD");
      }
      return;
    }
    const int16_t minutes = static_cast<int16_t>(packet->minutes);
    const int16_t kbytes = static_cast<int16_t>(packet->kbytes);
    if (minutes <= 0 && kbytes <= 0) {
      console_.Line(" " + kDot + " Packet " + name + " carries no amount, it stays in place " + kDot);
      return;
    }
    const bool time_transfer = minutes > 0;
    const uint16_t amount = static_cast<uint16_t>(time_transfer ? minutes : kbytes);
    const std::string receipt_name = PacketName(packet->transaction_id) + ".RET";
    // A receipt that could not be posted would stand in the current directory
    // for good, the sender never settled: the packet waits in the inbound.
    if (!SubjectFits(SubjectPath(receipt_name))) {
      console_.Line(" " + kDot + " Packet " + name + " stays in place " + kDot);
      return;
    }

    if (host::FileExists(receipt_name)) {
      RecordRead standing = ReadRecordFile(receipt_name);
      if (!standing.fault && standing.record.transaction_id == packet->transaction_id &&
          MirrorsEnds(standing.record, *packet)) {
        // Applied before, and the run ended before the packet left the
        // inbound: never credit it again, only send the receipt.
        console_.Line(" " + kDot + " Packet " + name + " was applied before, sending its receipt " + receipt_name +
                      " " + kDot);
        // Only once: a packet that cannot leave the inbound would otherwise
        // send its receipt again on every run.
        LeaveInboundAndPost(name, receipt_name);
      } else {
        console_.Line(" " + kDot + " Packet " + name + " waits: " + receipt_name +
                      " of another transfer has not been sent yet " + kDot);
      }
      return;
    }

    std::optional<records::UserAccount> credited;
    {
      // The user file stays locked from the search to the credit, so the
      // balance checked is the balance credited.
      host::FileLock users_lock(users_.file());
      std::optional<records::NumberedAccount> found = records::FindAccount(users_, packet->to_user.str());
      bool credit = false;
      if (found) {
        const records::UserAccount& account = found->account;
        std::optional<records::SessionLimits> limits = records::ChooseSessionLimits(limits_, account.SecurityLevel);
        if (!limits) {
          for (const std::string& line : records::LimitsLookupFailureLines()) console_.Line(line);
          throw host::ProgramExit(0);
        }
        uint32_t balance = time_transfer ? account.TimeBalance : account.KbyteBalance;
        uint32_t maximum = time_transfer ? limits->MaxTimeBalance : limits->MaxKbyteBalance;
        credit = balance + amount <= maximum && account.SecurityLevel > 0;
      }

      // The receipt is written first: should the run end after the credit,
      // the standing receipt keeps the next run from crediting again.
      if (!WriteReceipt(receipt_name, MakeReceipt(*packet, credit))) {
        console_.Line(" " + kDot + " Receipt " + receipt_name + " could not be written, packet " + name +
                      " stays in place " + kDot);
        return;
      }
      if (credit) {
        try {
          credited = records::UpdateAccount(users_, found->index, [&](records::UserAccount& a) {
            if (time_transfer)
              a.TimeBalance = static_cast<uint16_t>(a.TimeBalance + amount);
            else
              a.KbyteBalance = static_cast<uint16_t>(a.KbyteBalance + amount);
          });
        } catch (const host::ProgramExit&) {
          // Not credited: no receipt may say so, and the packet stays.
          host::RemoveFile(receipt_name);
          throw;
        }
      }
    }
    if (credited) {
      console_.LocalColourText(" " + kDot + " Updating " + credited->UserName.str() +
                               (time_transfer ? "'s TimeLimit, " : "'s Kbyte Limit, "));
      console_.LocalColourText("adding " + Number(amount) + ".");
      console_.EndLine();
      messages_.PostMessage(packet->from_user.str() + " transferred " + Number(amount) +
                                (time_transfer ? " mins to your account." : " kbytes to your account."),
                            std::string(records::ProgramName) + " InterBBS Transactions (" +
                                packet->from_address.str() + ") -> (" + packet->to_address.str() + ").",
                            "", std::string(records::ProgramName) + " Computer",
                            records::Capitals(credited->UserName.str()));
    }
    LeaveInboundAndPost(name, receipt_name);
  }

  static bool WriteReceipt(const std::string& receipt_name, const TransactionRecord& receipt) {
    auto file = host::BinaryFile::TryCreateNew(receipt_name);
    if (!file) return false;
    auto bytes = receipt.Encode();
    int rc = file->TryWriteAt(0, bytes);
    file->Close();
    if (rc != 0) host::RemoveFile(receipt_name);
    return rc == 0;
  }

  void ApplyReceipt(const std::string& name) {
    console_.ColourLine(" " + kDot + " Processing Return Receipt File: " + name + " " + kDot);
    std::optional<TransactionRecord> receipt = ReadInbound(name);
    if (!receipt) return;
    if (!IsOwnBoard(receipt->to_board_number)) return;

    // The receipt is the other board's claim; the pending record is ours.
    // Only our record says what was sent, by whom and to whom.
    std::optional<PendingMatch> match;
    if (auto pending = PendingTransactionFile::Open(kPendingTransactionsName)) {
      host::FileLock pending_lock(pending->file());
      match = pending->Find(receipt->transaction_id);
      if (match && !MirrorsEnds(*receipt, match->record)) {
        console_.Line(" " + kDot + " Receipt " + name + " does not match our transfer. Renamed to .BAD " + kDot + " ");
        MoveToBad(name, PacketName(receipt->transaction_id) + ".BAD");
        return;
      }
      if (match) {
        // Acknowledged before anything is paid back, so that no second run
        // can apply the same receipt again.
        TransactionRecord acknowledged = match->record;
        acknowledged.transaction_id = kAcknowledgedId;
        pending->Write(match->index, acknowledged);
      }
    }
    if (match) Settle(*receipt, match->record);
    host::RemoveFile(inbound_ + name);
  }

  void Settle(const TransactionRecord& receipt, const TransactionRecord& sent) {
    const bool refused = receipt.accepted == 0;
    std::string recipient;
    uint16_t minutes = 0, kbytes = 0;
    {
      host::FileLock users_lock(users_.file());
      std::optional<records::NumberedAccount> found = records::FindAccount(users_, sent.from_user.str());
      if (!found) return;
      recipient = records::Capitals(found->account.UserName.str());
      if (refused) {
        records::UpdateAccount(users_, found->index, [&](records::UserAccount& a) {
          // A refund never wraps a balance: it stops at 65535.
          minutes = static_cast<uint16_t>(std::min<uint32_t>(sent.minutes, 65535u - a.TimeBalance));
          kbytes = static_cast<uint16_t>(std::min<uint32_t>(sent.kbytes, 65535u - a.KbyteBalance));
          a.TimeBalance = static_cast<uint16_t>(a.TimeBalance + minutes);
          a.KbyteBalance = static_cast<uint16_t>(a.KbyteBalance + kbytes);
        });
      }
    }
    const std::string sender = std::string(records::ProgramName) + " Computer (" + receipt.from_address.str() + ")";
    const std::string first = "Your transfer to " + receipt.from_user.str() + " at (" + receipt.from_address.str() + ")";
    if (refused) {
      messages_.PostMessage(first + " failed.",
                            "Kbytes Restored: " + Number(kbytes) + ", Time Restored: " + Number(minutes) + "  ", "",
                            sender, recipient);
      console_.Line(" " + kDot + " Transaction to " + receipt.from_user.str() + " failed. " + kDot);
    } else {
      console_.Line(" " + kDot + " Transaction to " + receipt.from_user.str() + " successful. " + kDot);
      messages_.PostMessage(first + " was accepted.",
                            "Kbytes Transfered: " + Number(sent.kbytes) + ", Time Transfered: " + Number(sent.minutes) +
                                "  ",
                            "", sender, recipient);
    }
  }

  host::Clock& clock_;
  ProcessorConsole& console_;
  records::ConfigurationRecord config_;
  NetworkList list_;
  BoardEntry own_;
  records::LimitsTable limits_;
  records::MessageWriter messages_;
  host::RecordFile users_;
  std::string inbound_;
};

}  // namespace

int RunFarlink(const std::vector<std::string>& arguments, host::Clock& clock, ProcessorConsole& console) {
  Processor processor(clock, console);
  int code = processor.Run(arguments);
  console.Finish();
  return code;
}

}  // namespace interbbs
