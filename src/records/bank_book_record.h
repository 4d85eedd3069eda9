#pragma once
// BankBookRecord: one 130-byte entry of the door's ledger "BankBook.Dat".
// Its layout is the table after the structs.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "records/counted_string.h"
#include "records/field_table.h"

namespace records {

// BankBookEntry: what a transaction sets: its action code (one of the ten
// below) and the six numbers; amount fields it does not name stay 0.
struct BankBookEntry {
  CountedString<10> Action;
  uint16_t Dk = 0;    // kbytes in
  uint16_t Wk = 0;    // kbytes out
  uint16_t Dt = 0;    // minutes in
  uint16_t Wt = 0;    // minutes out
  uint16_t KBal = 0;  // kbyte balance after, or 0
  uint16_t TBal = 0;  // time balance after, or 0
};

// BankBookRecord: an entry as the file holds it, with the owner's fixed
// part before it and the moment it was written after it.
struct BankBookRecord : BankBookEntry {
  static constexpr size_t kSize = 130;
  using Bytes = std::array<uint8_t, kSize>;

  std::array<uint8_t, 80> HeaderText{};
  uint8_t EndOfTextMark = 0;
  uint32_t OwnerNameHash = 0;
  CountedString<10> Date;
  CountedString<10> Time;

  Bytes Encode() const;
  // Decode: exactly kSize bytes.
  static BankBookRecord Decode(std::span<const uint8_t> bytes);
};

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
inline constexpr FieldTable kBankBookRecordFields{
    "BankBookRecord", BankBookRecord::kSize,
    Field{0, 80, kBytes, &BankBookRecord::HeaderText},
    Field{80, 1, kU8, &BankBookRecord::EndOfTextMark},
    Field{81, 4, kU32, &BankBookRecord::OwnerNameHash},
    Field{85, 2, kU16, &BankBookRecord::Dk},
    Field{87, 2, kU16, &BankBookRecord::Wk},
    Field{89, 2, kU16, &BankBookRecord::Dt},
    Field{91, 2, kU16, &BankBookRecord::Wt},
    Field{93, 2, kU16, &BankBookRecord::KBal},
    Field{95, 2, kU16, &BankBookRecord::TBal},
    Field{97, 11, kCounted, &BankBookRecord::Action},
    Field{108, 11, kCounted, &BankBookRecord::Date},
    Field{119, 11, kCounted, &BankBookRecord::Time},
};
static_assert(kBankBookRecordFields.Sound());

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
