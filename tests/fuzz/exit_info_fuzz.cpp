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
  const int32_t kbytes_today = static_cast<int32_t>(tail[0] | tail[1] << 8 | tail[2] << 16 | uint32_t(tail[3]) << 24);
  const auto minutes_used = static_cast<int16_t>(tail[4] | tail[5] << 8);
  const auto time_left = static_cast<uint16_t>(tail[6] | tail[7] << 8);
  const auto kbytes_left = static_cast<uint16_t>(tail[8] | tail[9] << 8);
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
