#pragma once
// Posting packets and receipts: a file attach to the board at the record's
// ToAddress, the file's full path as subject; the packet the door's run
// names; and, at the start of INBOUND, every receipt and packet the ledger
// holds whose netmail has not been written yet.

#include <cstdint>
#include <optional>
#include <string>

#include "host/file.h"
#include "interbbs/farlink_run.h"
#include "interbbs/home_names.h"
#include "interbbs/packet_ledger.h"
#include "interbbs/transaction_record.h"

namespace interbbs {

class FilePoster {
 public:
  FilePoster(FarlinkRun& run, HomeNames& home) : run_(run), home_(home) {}

  // Post: the file's netmail written; its record read from the file unless
  // it is known. True when it was written.
  bool Post(const std::string& name, std::optional<TransactionRecord> known = std::nullopt);

  // PostPacketArgument: the door's run after a transfer: post the packet,
  // and note it posted in the ledger, where the door's unit left it
  // waiting.
  void PostPacketArgument(const std::string& name);

  // PostWaiting: every receipt and packet of the ledger whose netmail has
  // not been written yet (the netmail directory missing, or a run stopped
  // in between) is posted, once. A receipt a stopped run did not make is
  // made again from the ledger under the user file's lock.
  void PostWaiting(PacketLedger& ledger, host::RecordFile& users);

  // SubjectPath: the full path of a file to attach, as the subject names
  // it; an INBOUND run takes the current directory once.
  std::string SubjectPath(const std::string& name) const;
  // SubjectFits: the mailer is sent the path exactly: one that would not
  // fit into the subject is not cut but refused, and the file waits for a
  // later run.
  bool SubjectFits(const std::string& path);
  // NetmailHostPath: the netmail directory's Linux path.
  std::string NetmailHostPath() const;

 private:
  // PostAndNote: posts the file and notes it posted, or says that it waits.
  void PostAndNote(PacketLedger& ledger, uint64_t index, const std::string& name, const TransactionRecord& record);

  FarlinkRun& run_;
  HomeNames& home_;
};

}  // namespace interbbs
