// EXITINFO.BBS: the 2363 bytes pass through the door unchanged except the
// four fields it writes back, and those read back as written.

#include <array>

#include "door/exit_info.h"
#include "record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using door::ExitInformation;
  constexpr size_t kSize = door::kExitInfoSize;
  auto bytes = fuzzing::RecordBytes<kSize>(data, size);
  ExitInformation info = ExitInformation::Decode(bytes);
  FUZZ_CHECK(info.raw() == bytes);
  FUZZ_CHECK(info.ExitUserName().size() == std::min<size_t>(bytes[ExitInformation::kUserNameOffset], 35));

  // New values from what follows the record (zeros when nothing does).
  auto tail = fuzzing::RecordBytes<10>(size > kSize ? data + kSize : data, size > kSize ? size - kSize : 0);
  const int32_t kbytes_today = static_cast<int32_t>(fuzzing::U32At(tail.data()));
  const auto minutes_used = static_cast<int16_t>(fuzzing::U16At(tail.data() + 4));
  const uint16_t time_left = fuzzing::U16At(tail.data() + 6);
  const uint16_t kbytes_left = fuzzing::U16At(tail.data() + 8);
  info.SetExitKbytesToday(kbytes_today);
  info.SetExitMinutesUsed(minutes_used);
  info.SetExitTimeLeft(time_left);
  info.SetExitKbytesLeft(kbytes_left);
  FUZZ_CHECK(info.ExitKbytesToday() == kbytes_today && info.ExitMinutesUsed() == minutes_used &&
             info.ExitTimeLeft() == time_left && info.ExitKbytesLeft() == kbytes_left);
  for (size_t i = 0; i < kSize; ++i) {
    const bool written = (i >= 717 && i < 723) || (i >= 1293 && i < 1295) || (i >= 1305 && i < 1307);
    if (!written) FUZZ_CHECK(info.raw()[i] == bytes[i]);
  }
  return 0;
}
