#pragma once
// "Farlink.Dat": the board's pending interBBS transfers, one
// TransactionRecord each, no header. The door appends; the processor
// rewrites single records in place; the daily maintenance removes the
// acknowledged ones (TransactionId -1).

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "host/file.h"
#include "interbbs/transaction_record.h"

namespace interbbs {

inline constexpr std::string_view kPendingTransactionsName = "Farlink.Dat";

// AppendPendingTransaction: appends at the real end of the file under its
// lock, creating the file when it does not exist. Returns the record number.
uint64_t AppendPendingTransaction(std::string_view dos_path, const TransactionRecord& record);

struct PendingMatch {
  uint64_t index = 0;
  TransactionRecord record;
};

class PendingTransactionFile {
 public:
  // Open: nothing when the file does not exist; any other failure to open
  // stops with the input/output error report.
  static std::optional<PendingTransactionFile> Open(std::string_view dos_path);

  uint64_t Count() const { return file_.Count(); }
  TransactionRecord Read(uint64_t index) const;
  void Write(uint64_t index, const TransactionRecord& record);
  // Find: the first record, from record first on, carrying this
  // identifier. Acknowledged records are skipped, so -1 matches nothing.
  std::optional<PendingMatch> Find(int32_t transaction_id, uint64_t first = 0) const;

  // IndexIdentifiers: each identifier of a record not acknowledged -> the
  // first record carrying it, for a run that settles many receipts. The
  // file may change under it: a record found through it is used only once
  // read again and found to carry the identifier still.
  std::unordered_map<int32_t, uint64_t> IndexIdentifiers() const;

  // For holding a FileLock around one read-modify-write.
  host::BinaryFile& file() { return file_.file(); }

 private:
  explicit PendingTransactionFile(host::RecordFile file) : file_(std::move(file)) {}
  host::RecordFile file_;
};

}  // namespace interbbs
