#include "records/journal_format.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "records/bytes.h"
#include "records/text.h"

namespace records {

namespace {

constexpr std::string_view kMagic = "TOLVJNL1";

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutBlock(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
  PutU32(out, static_cast<uint32_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// DecodeStep: one step, or nothing when it is not one a journal can hold.
std::optional<JournalStep> DecodeStep(ByteReader& r) {
  JournalStep step;
  const uint8_t kind = r.U8();
  if (kind < 1 || kind > 4) return std::nullopt;
  step.kind = static_cast<JournalStepKind>(kind);
  const uint8_t lock = r.U8();
  if (lock > 1) return std::nullopt;
  step.lock_file = lock == 1;
  const uint16_t path_size = r.U16();
  auto path = r.Take(path_size);
  step.path.assign(path.begin(), path.end());
  if (step.path.empty() || step.path[0] != '/' || step.path.find('\0') != std::string::npos) return std::nullopt;
  const uint64_t low = r.U32();
  const uint64_t high = r.U32();
  step.position = low | (high << 32);
  for (std::vector<uint8_t>* block : {&step.before, &step.bytes}) {
    const uint32_t size = r.U32();
    if (size > kMaxJournalBlock) return std::nullopt;
    auto b = r.Take(size);
    block->assign(b.begin(), b.end());
  }
  return step;
}

}  // namespace

uint32_t JournalChecksum(std::span<const uint8_t> body) {
  return NameHash(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

std::vector<uint8_t> EncodeJournal(std::span<const JournalStep> steps) {
  std::vector<uint8_t> out(kMagic.begin(), kMagic.end());
  PutU32(out, static_cast<uint32_t>(steps.size()));
  for (const JournalStep& step : steps) {
    out.push_back(static_cast<uint8_t>(step.kind));
    out.push_back(step.lock_file ? 1 : 0);
    PutU16(out, static_cast<uint16_t>(step.path.size()));
    out.insert(out.end(), step.path.begin(), step.path.end());
    PutU64(out, step.position);
    PutBlock(out, step.before);
    PutBlock(out, step.bytes);
  }
  PutU32(out, JournalChecksum(out));
  return out;
}

std::optional<std::vector<JournalStep>> DecodeJournal(std::span<const uint8_t> bytes) {
  if (bytes.size() < kMagic.size() + 8) return std::nullopt;
  const std::span<const uint8_t> body = bytes.first(bytes.size() - 4);
  ByteReader tail(bytes.last(4));
  if (tail.U32() != JournalChecksum(body)) return std::nullopt;
  if (!std::equal(kMagic.begin(), kMagic.end(), body.begin())) return std::nullopt;
  std::vector<JournalStep> steps;
  try {
    ByteReader r(body.subspan(kMagic.size()));
    const uint32_t count = r.U32();
    if (count > kMaxJournalSteps) return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) {
      std::optional<JournalStep> step = DecodeStep(r);
      if (!step) return std::nullopt;
      steps.push_back(std::move(*step));
    }
    if (!r.Done()) return std::nullopt;
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
  return steps;
}

}  // namespace records
