// Tolvane.Cfg's record: the round trip, and the door's one change after a
// daily maintenance (LastMaintenanceDate) touches no other byte.

#include "records/configuration.h"
#include "record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using records::ConfigurationRecord;
  auto bytes = fuzzing::RecordBytes<ConfigurationRecord::kSize>(data, size);
  ConfigurationRecord record = fuzzing::RoundTrip<ConfigurationRecord>(bytes);

  record.LastMaintenanceDate = "12-20-2026";
  auto saved = record.Encode();
  constexpr size_t kDateOffset = 82, kDateSize = 21;
  for (size_t i = 0; i < ConfigurationRecord::kSize; ++i)
    if (i < kDateOffset || i >= kDateOffset + kDateSize) FUZZ_CHECK(saved[i] == bytes[i]);
  FUZZ_CHECK(saved[kDateOffset] == 10);
  return 0;
}
