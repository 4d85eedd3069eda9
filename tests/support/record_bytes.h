#pragma once
// Record bytes written and read by hand at the offsets of the file layouts,
// for the tests of more than one layer; nothing here uses the program's own
// encoders.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutCounted(std::vector<uint8_t>& b, size_t at, const std::string& text) {
  b.at(at) = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) b.at(at + 1 + i) = static_cast<uint8_t>(text[i]);
}
inline uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
inline uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b.at(at)} | (uint32_t{b.at(at + 1)} << 8) | (uint32_t{b.at(at + 2)} << 16) |
         (uint32_t{b.at(at + 3)} << 24);
}
inline int32_t S32(const std::vector<uint8_t>& b, size_t at) { return static_cast<int32_t>(U32(b, at)); }
// Counted: a counted string's text, its length byte at `at`.
inline std::string Counted(const std::vector<uint8_t>& b, size_t at) {
  return std::string(b.begin() + static_cast<long>(at) + 1, b.begin() + static_cast<long>(at) + 1 + b.at(at));
}

// FilledRecords: records of `size` bytes, record i filled with 0x40 + i so
// that order can be checked, with the flag put in by mark(record, done) for
// the ones that are done.
template <typename Mark>
std::vector<uint8_t> FilledRecords(size_t size, const std::vector<bool>& done, Mark mark) {
  std::vector<uint8_t> b;
  for (size_t i = 0; i < done.size(); ++i) {
    std::vector<uint8_t> r(size, static_cast<uint8_t>(0x40 + i));
    mark(r, done[i]);
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

struct Account {
  std::string name;
  uint16_t kbytes, time, level;
  uint16_t counter;  // every daily counter starts at this
};
// AccountBytes: 356-byte records of "Tolvane.Dat".
inline std::vector<uint8_t> AccountBytes(const std::vector<Account>& accounts) {
  std::vector<uint8_t> b;
  for (const Account& a : accounts) {
    std::vector<uint8_t> r(356, 0);
    std::fill(r.begin(), r.begin() + 80, ' ');
    r[80] = 0x1A;
    PutCounted(r, 81, a.name);
    Put16(r, 337, a.kbytes);
    Put16(r, 339, a.time);
    for (size_t at = 341; at <= 351; at += 2) Put16(r, at, a.counter);
    Put16(r, 353, a.level);
    r[355] = 1;
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

}  // namespace testing_support
