#pragma once
// BankBookRecord: one 130-byte entry of the door's ledger "BankBook.Dat".
//
// Layout, little-endian:
//   OFFSET SIZE FIELD
//        0   80 HeaderText (blank-padded, in every record)
//       80    1 EndOfTextMark (0x1A)
//       81    4 OwnerNameHash (name hash of the owner's name in capitals)
//       85    2 Dk    kbytes in
//       87    2 Wk    kbytes out
//       89    2 Dt    minutes in
//       91    2 Wt    minutes out
//       93    2 KBal  kbyte balance after, or 0
//       95    2 TBal  time balance after, or 0
//       97   11 Action  counted string of 10
//      108   11 Date    counted string of 10 (DayMonthText)
//      119   11 Time    counted string of 10 (ClockText)

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "records/counted_string.h"

namespace records {

struct BankBookRecord {
  static constexpr size_t kSize = 130;
  using Bytes = std::array<uint8_t, kSize>;

  std::array<uint8_t, 80> HeaderText{};
  uint8_t EndOfTextMark = 0;
  uint32_t OwnerNameHash = 0;
  uint16_t Dk = 0;
  uint16_t Wk = 0;
  uint16_t Dt = 0;
  uint16_t Wt = 0;
  uint16_t KBal = 0;
  uint16_t TBal = 0;
  CountedString<10> Action;
  CountedString<10> Date;
  CountedString<10> Time;

  Bytes Encode() const;
  // Decode: exactly kSize bytes.
  static BankBookRecord Decode(std::span<const uint8_t> bytes);
};

static_assert(80 + 1 + 4 + 6 * 2 + 3 * 11 == BankBookRecord::kSize);

// The ten action codes, the complete set.
inline constexpr std::string_view ActionDepositTime = "DEP-T";
inline constexpr std::string_view ActionDepositKbytes = "DEP-K";
inline constexpr std::string_view ActionWithdrawTime = "WD-T";
inline constexpr std::string_view ActionWithdrawKbytes = "WD-K";
inline constexpr std::string_view ActionTransferTime = "TRANS-T";
inline constexpr std::string_view ActionTransferKbytes = "TRANS-K";
inline constexpr std::string_view ActionRobUser = "ROB-U";
inline constexpr std::string_view ActionFailedRobUser = "FAIL-U";
inline constexpr std::string_view ActionRobBank = "ROB-B";
inline constexpr std::string_view ActionFailedRobBank = "FAIL-B";

// BankBookHeaderText: "Tolvane v0.50  - BankBook Information", padded to 80.
std::string BankBookHeaderText();

}  // namespace records
