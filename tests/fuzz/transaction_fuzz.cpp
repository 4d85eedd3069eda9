// The transfer packet and return receipt as they arrive from another board:
// the inbound check on bytes of any size, and for every input the record's
// round trip, the receipt made twice giving back the packet, and the
// packet name drawn from the identifier.

#include <cstdlib>
#include <string>

#include "interbbs/address.h"
#include "interbbs/transaction_record.h"
#include "record_round_trip.h"

namespace {

using interbbs::TransactionRecord;

bool HoldsControl(const std::string& text) {
  for (char c : text)
    if (static_cast<uint8_t>(c) < 32 || c == 127) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kSize = interbbs::kTransactionRecordSize;
  auto fault = interbbs::InboundFault(fuzzing::Bytes(data, size));

  auto bytes = fuzzing::RecordBytes<kSize>(data, size);
  TransactionRecord record = TransactionRecord::Decode(bytes);
  FUZZ_CHECK(record.Encode() == bytes);

  if (!fault) {
    // What the check lets through is what the processor may safely use.
    FUZZ_CHECK(size == kSize);
    FUZZ_CHECK(bytes[597] <= 35 && bytes[633] <= 35);
    for (const std::string& text : {record.FromUser.str(), record.ToUser.str(), record.ToAddress.str(),
                                    record.FromAddress.str()})
      FUZZ_CHECK(!HoldsControl(text));
    FUZZ_CHECK(interbbs::ParseAddress(record.ToAddress.str()).has_value());
    FUZZ_CHECK(interbbs::ParseAddress(record.FromAddress.str()).has_value());
  } else {
    FUZZ_CHECK(!fault->empty());
  }
  if (size != kSize) FUZZ_CHECK(fault.has_value());

  TransactionRecord receipt = interbbs::MakeReceipt(record, true);
  FUZZ_CHECK(interbbs::MirrorsEnds(receipt, record));
  FUZZ_CHECK(receipt.Accepted == 1 && receipt.TransactionId == record.TransactionId);
  FUZZ_CHECK(interbbs::MakeReceipt(receipt, record.Accepted != 0).Encode() == bytes || record.Accepted > 1);

  const std::string name = interbbs::PacketName(record.TransactionId);
  FUZZ_CHECK(!name.empty() && name.size() <= 5);
  FUZZ_CHECK(name == "0" || name[0] != '0');
  const int64_t id = record.TransactionId;
  FUZZ_CHECK(std::stoll(name) == ((id < 0 ? -id : id) & 0xFFFF));
  return 0;
}
