#pragma once
// A board for the end-to-end tests of the bank's business: the door's home
// directory with a configuration, a limits table and accounts, every file
// written byte by byte at the offsets of its layout (nothing here uses the
// program's own encoders).

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace bank_business_e2e {

inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutCounted(std::vector<uint8_t>& b, size_t at, const std::string& text) {
  b.at(at) = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) b.at(at + 1 + i) = static_cast<uint8_t>(text[i]);
}
inline uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
inline int32_t S32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(uint32_t{b.at(at)} | (uint32_t{b.at(at + 1)} << 8) | (uint32_t{b.at(at + 2)} << 16) |
                              (uint32_t{b.at(at + 3)} << 24));
}
inline std::string Counted(const std::vector<uint8_t>& b, size_t at) {
  return std::string(b.begin() + static_cast<long>(at) + 1, b.begin() + static_cast<long>(at) + 1 + b.at(at));
}

// ConfigurationBytes: the 470-byte "Tolvane.Cfg".
inline std::vector<uint8_t> ConfigurationBytes(const std::string& last_maintenance, int16_t time_interest,
                                               int16_t byte_interest) {
  std::vector<uint8_t> b(470, 0);
  std::fill(b.begin(), b.begin() + 80, ' ');
  b[80] = 0x1A;
  b[81] = '*';                               // FillCharacter
  PutCounted(b, 82, last_maintenance);       // LastMaintenanceDate
  PutCounted(b, 103, "System Operator");     // SysOpName
  PutCounted(b, 164, "Test Board");          // BbsName
  PutCounted(b, 286, "TOLVANE.LOG");         // LogfilePath
  Put16(b, 439, 33);                         // RobSuccessRate
  Put16(b, 441, 3);                          // RobAttemptLimit
  Put16(b, 443, static_cast<uint16_t>(time_interest));
  Put16(b, 445, static_cast<uint16_t>(byte_interest));
  for (size_t at = 450; at <= 453; ++at) b[at] = 1;  // FlashingPrompts, robbing, transfers, buying
  const uint8_t colours[14] = {1, 9, 11, 1, 9, 14, 7, 11, 9, 9, 11, 7, 15, 1};
  for (size_t i = 0; i < 14; ++i) b[456 + i] = colours[i];
  return b;
}

struct Level {
  int32_t level;
  uint16_t max_time, max_kbytes, time_wd, kbyte_wd, kbyte_dep, time_dep, cost;
};
// LimitsBytes: fourteen 103-byte entries, the ones not given empty.
inline std::vector<uint8_t> LimitsBytes(const std::vector<Level>& levels) {
  std::vector<uint8_t> b(14 * 103, 0);
  for (size_t i = 0; i < 14; ++i) {
    const size_t e = i * 103;
    Put16(b, e + 97, 1);
    if (i >= levels.size()) continue;
    const Level& l = levels[i];
    Put16(b, e + 81, l.max_time);
    Put16(b, e + 83, l.max_kbytes);
    Put16(b, e + 85, l.time_wd);
    Put16(b, e + 87, l.kbyte_wd);
    Put16(b, e + 89, l.kbyte_dep);
    Put16(b, e + 91, l.time_dep);
    Put16(b, e + 97, l.cost);
    Put32(b, e + 99, static_cast<uint32_t>(l.level));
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

inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t at, size_t n) {
  return std::vector<uint8_t>(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

// ASan must not insist on coming first when faketime is preloaded.
inline std::string AsanOptionsWithPreload() {
  const char* given = std::getenv("ASAN_OPTIONS");
  std::string options = given ? std::string(given) + ":" : std::string();
  return options + "verify_asan_link_order=0";
}

}  // namespace bank_business_e2e
