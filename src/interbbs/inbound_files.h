#pragma once
// The inbound files: an arrived packet or receipt read as one record file,
// a name that could be taken for a path refused, a damaged or refused file
// moved out of the inbound as .BAD, a handled one removed. Names read from
// the inbound are used as one path component, never as paths.

#include <cstdint>
#include <optional>
#include <string>

#include "interbbs/farlink_run.h"
#include "interbbs/home_names.h"
#include "interbbs/transaction_record.h"

namespace interbbs {

// A record file of exactly one record, as packets and receipts are.
struct RecordRead {
  bool opened = false;
  std::optional<std::string> fault;  // why the bytes are no record
  TransactionRecord::Bytes bytes{};
  TransactionRecord record;
};

// ReadRecordAt: a Linux path used exactly as given (an inbound file).
RecordRead ReadRecordAt(const std::string& linux_path);
// ReadRecordFile: a DOS path of the board (the command line's packet).
RecordRead ReadRecordFile(const std::string& dos_path);

// HostileName: a name that could be taken for a path (either separator,
// "..", a drive), which is never used.
bool HostileName(const std::string& name);

class InboundFiles {
 public:
  InboundFiles(FarlinkRun& run, HomeNames& home) : run_(run), home_(home) {}

  // Open: the inbound as the network list names it.
  void Open(const std::string& inbound_dir);
  // Dir: the inbound as the network list names it, with a separator.
  const std::string& Dir() const { return inbound_; }
  std::string Path(const std::string& name) const { return inbound_host_ + name; }

  // Refuse: a name that cannot be trusted as a path is renamed, within the
  // inbound, to a free .BAD name of the digit form, never used itself.
  void Refuse(const std::string& name);
  // Read: the record of an arrived file. A damaged one is reported and
  // moved to .BAD before anything else happens.
  std::optional<RecordRead> Read(const std::string& name);
  // MoveToBad: out of the inbound into the current directory as stem.BAD,
  // or, when a file of that name is there, the next free name of the same
  // form: a move never replaces a file, and the file never stays to be
  // handled again.
  void MoveToBad(const std::string& name, const std::string& stem);
  // Remove: true when the file is gone.
  bool Remove(const std::string& name);

 private:
  FarlinkRun& run_;
  HomeNames& home_;
  std::string inbound_;       // the inbound as the network list names it, with a separator
  std::string inbound_host_;  // its Linux path, ending in "/"
  uint32_t next_bad_ = 0;     // the first number Refuse tries next
};

}  // namespace interbbs
