#pragma once
// RoundTrip: a fixed record decoded from its size's worth of bytes and
// encoded again gives back exactly those bytes, whatever they held: no
// program repairs a data file, so nothing a record carries (impossible
// length bytes, flags other than 0 and 1, spare fields) may change in a
// read and a save. Inputs shorter than the record are padded with zeros, so
// the fuzzer can reach every field; what follows the record is ignored.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "fuzz_check.h"

namespace fuzzing {

template <size_t N>
std::array<uint8_t, N> RecordBytes(const uint8_t* data, size_t size) {
  std::array<uint8_t, N> bytes{};
  std::copy_n(data, std::min(size, N), bytes.begin());
  return bytes;
}

template <typename Record>
Record RoundTrip(const std::array<uint8_t, Record::kSize>& bytes) {
  Record record = Record::Decode(std::span<const uint8_t>(bytes));
  FUZZ_CHECK(record.Encode() == bytes);
  return record;
}

}  // namespace fuzzing
