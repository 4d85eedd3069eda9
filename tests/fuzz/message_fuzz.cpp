// BankMsg.Dat: the message record's round trip and the read mark touching
// its flag alone; and the pack over the whole input as a file: the records
// whose flag is not 1 stay, whole and in their order; a file with nothing
// to remove is left as it was, partial record included.

#include <string>

#include "host/file.h"
#include "records/message_file.h"
#include "records/message_record.h"
#include "record_round_trip.h"
#include "scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using records::MessageRecord;
  constexpr size_t kSize = MessageRecord::kSize;
  auto bytes = fuzzing::RecordBytes<kSize>(data, size);
  MessageRecord message = fuzzing::RoundTrip<MessageRecord>(bytes);
  FUZZ_CHECK(records::MessageIsRead(bytes) == (message.ReadFlag == 1));
  auto marked = bytes;
  records::MarkRead(marked);
  for (size_t i = 0; i < kSize; ++i) FUZZ_CHECK(marked[i] == (i == MessageRecord::kReadFlagOffset ? 1 : bytes[i]));

  static fuzzing::ScratchDir dir;
  const std::string path = dir / "BankMsg.Dat";
  fuzzing::WriteFile(path, fuzzing::Bytes(data, size));
  std::string kept;
  uint64_t read = 0;
  for (size_t at = 0; at + kSize <= size; at += kSize) {
    if (data[at + MessageRecord::kReadFlagOffset] == 1)
      ++read;
    else
      kept.append(reinterpret_cast<const char*>(data + at), kSize);
  }
  {
    host::RecordFile file = host::RecordFile::Open(path, kSize, host::Access::ReadWrite);
    FUZZ_CHECK(records::PackMessages(file) == read);
  }
  const std::string after = fuzzing::ReadFile(path);
  if (read == 0)
    FUZZ_CHECK(after == std::string(reinterpret_cast<const char*>(data), size));
  else
    FUZZ_CHECK(after == kept);
  return 0;
}
