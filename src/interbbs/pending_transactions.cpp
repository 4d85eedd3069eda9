#include "interbbs/pending_transactions.h"

#include <cerrno>

#include "host/exit.h"
#include "records/record_cursor.h"

namespace interbbs {

uint64_t AppendPendingTransaction(std::string_view dos_path, const TransactionRecord& record) {
  host::RecordFile file = host::RecordFile::OpenOrCreate(dos_path, kTransactionRecordSize);
  auto bytes = record.Encode();
  uint64_t index = file.Append(bytes);
  file.Close();
  return index;
}

std::optional<PendingTransactionFile> PendingTransactionFile::Open(std::string_view dos_path) {
  int error = 0;
  auto file = host::RecordFile::TryOpen(dos_path, kTransactionRecordSize, host::Access::ReadWrite, &error);
  if (!file) {
    // Missing means nothing is pending; a file that is there but will not
    // open must not be taken for that.
    if (error == ENOENT) return std::nullopt;
    host::IoErrorStop("open", dos_path, error);
  }
  return PendingTransactionFile(std::move(*file));
}

TransactionRecord PendingTransactionFile::Read(uint64_t index) const {
  TransactionRecord::Bytes bytes{};
  file_.Read(index, bytes);
  return TransactionRecord::Decode(bytes);
}

void PendingTransactionFile::Write(uint64_t index, const TransactionRecord& record) {
  auto bytes = record.Encode();
  file_.Write(index, bytes);
}

std::optional<PendingMatch> PendingTransactionFile::Find(int32_t transaction_id) const {
  if (transaction_id == kAcknowledgedId) return std::nullopt;
  // Every receipt of a run walks the file: only the identifier's four bytes
  // are looked at, and only the record that carries it is decoded.
  constexpr size_t kIdOffset = 674;
  const uint32_t wanted = static_cast<uint32_t>(transaction_id);
  records::RecordCursor cursor(file_);
  while (auto bytes = cursor.Next()) {
    const std::span<const uint8_t> id = bytes->subspan(kIdOffset, 4);
    const uint32_t carried = static_cast<uint32_t>(id[0]) | static_cast<uint32_t>(id[1]) << 8 |
                             static_cast<uint32_t>(id[2]) << 16 | static_cast<uint32_t>(id[3]) << 24;
    if (carried != wanted) continue;
    TransactionRecord record = TransactionRecord::Decode(bytes->first<kTransactionRecordSize>());
    if (record.transaction_id == transaction_id) return PendingMatch{cursor.index(), record};
  }
  return std::nullopt;
}

}  // namespace interbbs
