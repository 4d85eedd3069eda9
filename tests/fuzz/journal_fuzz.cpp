// The journal file as a stop may leave it, or as anyone may put it there:
// decoded on bytes of any size, with and without a checksum that fits them
// (so that the steps behind it are reached), and every journal decoded
// encodes back to the very bytes it came from.

#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "records/journal_format.h"

namespace {

void Check(std::span<const uint8_t> bytes) {
  const auto steps = records::DecodeJournal(bytes);
  if (!steps) return;
  FUZZ_CHECK(steps->size() <= records::kMaxJournalSteps);
  for (const records::JournalStep& step : *steps) {
    FUZZ_CHECK(!step.path.empty() && step.path[0] == '/');
    FUZZ_CHECK(step.path.find('\0') == std::string::npos);
    FUZZ_CHECK(step.before.size() <= records::kMaxJournalBlock && step.bytes.size() <= records::kMaxJournalBlock);
  }
  FUZZ_CHECK(records::EncodeJournal(*steps) == std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input = fuzzing::Bytes(data, size);
  Check(input);
  std::vector<uint8_t> sealed(input.begin(), input.end());
  const uint32_t sum = records::JournalChecksum(sealed);
  for (int i = 0; i < 4; ++i) sealed.push_back(static_cast<uint8_t>(sum >> (8 * i)));
  Check(sealed);
  return 0;
}
