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

namespace {

// CarriedId: the identifier's four bytes of a record, read without decoding
// the rest of it.
int32_t CarriedId(std::span<const uint8_t> record) {
  constexpr size_t kIdOffset = kTransactionRecordFields.OffsetOf(&TransactionRecord::TransactionId);
  const std::span<const uint8_t> id = record.subspan(kIdOffset, 4);
  return static_cast<int32_t>(static_cast<uint32_t>(id[0]) | static_cast<uint32_t>(id[1]) << 8 |
                              static_cast<uint32_t>(id[2]) << 16 | static_cast<uint32_t>(id[3]) << 24);
}

}  // namespace

std::optional<PendingMatch> PendingTransactionFile::Find(int32_t transaction_id, uint64_t first) const {
  if (transaction_id == kAcknowledgedId) return std::nullopt;
  // A walk of the file looks only at the identifier's four bytes, and
  // decodes only the record that carries it.
  records::RecordCursor cursor(file_, first);
  while (auto bytes = cursor.Next()) {
    if (CarriedId(*bytes) != transaction_id) continue;
    TransactionRecord record = TransactionRecord::Decode(bytes->first<kTransactionRecordSize>());
    if (record.TransactionId == transaction_id) return PendingMatch{cursor.index(), record};
  }
  return std::nullopt;
}

std::unordered_map<int32_t, uint64_t> PendingTransactionFile::IndexIdentifiers() const {
  std::unordered_map<int32_t, uint64_t> index;
  records::RecordCursor cursor(file_);
  while (auto bytes = cursor.Next()) {
    const int32_t id = CarriedId(*bytes);
    if (id != kAcknowledgedId) index.emplace(id, cursor.index());
  }
  return index;
}

}  // namespace interbbs
