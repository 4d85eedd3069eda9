// Tolvane.Dat's account: the round trip; the maintenance's clearing of the
// six daily counters touches no other byte; names match in capitals only.

#include "records/text.h"
#include "records/user_account.h"
#include "record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using records::UserAccount;
  auto bytes = fuzzing::RecordBytes<UserAccount::kSize>(data, size);
  UserAccount account = fuzzing::RoundTrip<UserAccount>(bytes);

  UserAccount cleared = account;
  cleared.ClearDailyCounters();
  auto saved = cleared.Encode();
  // The six counters lie side by side, from the first up to the security
  // level that follows the last.
  constexpr size_t kCountersBegin = records::kUserAccountFields.OffsetOf(&UserAccount::KbytesDepositedToday);
  constexpr size_t kCountersEnd = records::kUserAccountFields.OffsetOf(&UserAccount::SecurityLevel);
  for (size_t i = 0; i < UserAccount::kSize; ++i) {
    if (i >= kCountersBegin && i < kCountersEnd)
      FUZZ_CHECK(saved[i] == 0);
    else
      FUZZ_CHECK(saved[i] == bytes[i]);
  }

  const std::string name = account.UserName.str();
  FUZZ_CHECK(name.size() <= 255);
  FUZZ_CHECK(records::SameUserName(name, records::Capitals(name)));
  std::string other = name + "x";
  FUZZ_CHECK(!records::SameUserName(name, other));
  return 0;
}
