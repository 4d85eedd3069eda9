/*
 * Converts a ledger entry to its 130 bytes and back through one shared field table, so both
 * directions follow the same offsets.
 */
#include "records/bank_book_record.h"

#include "records/identity.h"
#include "records/text.h"

namespace records {

BankBookRecord::Bytes BankBookRecord::Encode() const { return kBankBookRecordFields.Encode(*this); }

BankBookRecord BankBookRecord::Decode(std::span<const uint8_t> bytes) {
  return kBankBookRecordFields.Decode<BankBookRecord>(bytes);
}

std::string BankBookHeaderText() {
  // Calls the free function HeaderText, not the record's field of that name.
  return HeaderText(std::string(ProgramName) + " v" + std::string(VersionText) + " - BankBook Information");
}

}  // namespace records
