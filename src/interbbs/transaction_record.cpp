#include "interbbs/transaction_record.h"

#include "interbbs/address.h"
#include "records/identity.h"
#include "records/text.h"

namespace interbbs {

namespace {

constexpr size_t kFromUserOffset = kTransactionRecordFields.OffsetOf(&TransactionRecord::FromUser);
constexpr size_t kToUserOffset = kTransactionRecordFields.OffsetOf(&TransactionRecord::ToUser);

}  // namespace

TransactionRecord::Bytes TransactionRecord::Encode() const { return kTransactionRecordFields.Encode(*this); }

TransactionRecord TransactionRecord::Decode(std::span<const uint8_t, kTransactionRecordSize> bytes) {
  return kTransactionRecordFields.Decode<TransactionRecord>(bytes);
}

TransactionRecord NewTransactionRecord() {
  TransactionRecord t;
  std::string header = records::HeaderText(std::string(records::ProgramName) + " InterBBS Transaction Records");
  std::copy(header.begin(), header.end(), t.HeaderText.begin());
  t.EndOfTextMark = 0x1A;
  return t;
}

int32_t TransactionId(std::string_view caller_name, std::string_view clock_text) {
  std::string text = records::Capitals(caller_name.substr(0, 40));
  text += clock_text;
  return static_cast<int32_t>(records::NameHash(text));
}

std::string PacketName(int32_t transaction_id) {
  int64_t magnitude = transaction_id < 0 ? -static_cast<int64_t>(transaction_id) : transaction_id;
  return std::to_string(static_cast<uint16_t>(magnitude & 0xFFFF));
}

TransactionRecord MakeReceipt(const TransactionRecord& packet, bool accepted) {
  TransactionRecord r = packet;
  std::swap(r.ToBoardNumber, r.FromBoardNumber);
  std::swap(r.ToAddress, r.FromAddress);
  std::swap(r.ToUser, r.FromUser);
  r.Accepted = accepted ? 1 : 0;
  return r;
}

bool MirrorsEnds(const TransactionRecord& receipt, const TransactionRecord& original) {
  return receipt.ToBoardNumber == original.FromBoardNumber &&
         receipt.FromBoardNumber == original.ToBoardNumber && receipt.ToAddress == original.FromAddress &&
         receipt.FromAddress == original.ToAddress && receipt.ToUser == original.FromUser &&
         receipt.FromUser == original.ToUser;
}

std::optional<std::string> InboundFault(std::span<const uint8_t> bytes) {
  if (bytes.size() != kTransactionRecordSize)
    return "size is " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(kTransactionRecordSize);
  // The addresses hold up to 255 characters, so any length byte of theirs
  // fits; the names are the fields that can claim more than they hold.
  if (bytes[kFromUserOffset] > 35 || bytes[kToUserOffset] > 35) return "user name length is damaged";
  auto record = TransactionRecord::Decode(bytes.first<kTransactionRecordSize>());
  // These texts reach callers' screens in the bank's notices, where a
  // control character (ESC above all) would act on their terminals; no
  // board ever writes one, since names and addresses are typed text.
  for (const std::string& text :
       {record.FromUser.str(), record.ToUser.str(), record.ToAddress.str(), record.FromAddress.str()})
    for (char c : text)
      if (static_cast<uint8_t>(c) < 32 || c == 127) return "a name or address holds a control character";
  if (!ParseAddress(record.ToAddress.str())) return "receiving address cannot be read";
  if (!ParseAddress(record.FromAddress.str())) return "sending address cannot be read";
  return std::nullopt;
}

}  // namespace interbbs
