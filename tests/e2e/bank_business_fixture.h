#pragma once
// A board for the end-to-end tests of the bank's business: the door's home
// directory with a configuration, a limits table and accounts, every file
// written byte by byte at the offsets of its layout (nothing here uses the
// program's own encoders).

#include <cstdint>
#include <string>
#include <vector>

#include "support/record_bytes.h"
#include "support/temp_dir.h"

namespace bank_business_e2e {

using testing_support::Account;
using testing_support::AccountBytes;
using testing_support::Counted;
using testing_support::Put16;
using testing_support::Put32;
using testing_support::PutCounted;
using testing_support::S32;
using testing_support::U16;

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

inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t at, size_t n) {
  return std::vector<uint8_t>(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

}  // namespace bank_business_e2e
