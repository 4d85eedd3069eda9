// BankBook.Dat's entry: the round trip.

#include "records/bank_book_record.h"
#include "record_round_trip.h"

// Shapes input of any size into one fixed-size entry, then checks the decoded result's text
// lengths.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using records::BankBookRecord;
  auto bytes = fuzzing::RecordBytes<BankBookRecord::kSize>(data, size);
  BankBookRecord entry = fuzzing::RoundTrip<BankBookRecord>(bytes);
  // Arbitrary bytes must still decode to texts of at most 10 characters; an empty one passes.
  FUZZ_CHECK(entry.Action.str().size() <= 10 && entry.Date.str().size() <= 10 && entry.Time.str().size() <= 10);
  return 0;
}
