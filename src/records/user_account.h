#pragma once
// UserAccount: one caller's bank account, a 356-byte record of "Tolvane.Dat".
// Its layout is the table after the struct.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "records/counted_string.h"
#include "records/field_table.h"

namespace records {

inline constexpr uint8_t kLiveAccountMark = 0x1A;
inline constexpr uint8_t kDeletedAccountMark = 0xFF;

struct UserAccount {
  static constexpr size_t kSize = 356;
  using Bytes = std::array<uint8_t, kSize>;

  std::array<uint8_t, 80> HeaderText{};
  uint8_t DeletedMark = kLiveAccountMark;
  CountedString<255> UserName;
  uint16_t KbyteBalance = 0;
  uint16_t TimeBalance = 0;
  uint16_t KbytesDepositedToday = 0;
  uint16_t KbytesWithdrawnToday = 0;
  uint16_t TimeDepositedToday = 0;
  uint16_t TimeWithdrawnToday = 0;
  uint16_t TimeTransferredToday = 0;
  uint16_t KbytesTransferredToday = 0;
  uint16_t SecurityLevel = 0;
  uint8_t RobberyAllowed = 0;

  // ClearDailyCounters: the six counters the daily maintenance sets to 0.
  void ClearDailyCounters();

  Bytes Encode() const;
  // Decode: exactly kSize bytes.
  static UserAccount Decode(std::span<const uint8_t> bytes);
};

// Layout, little-endian:
//   OFFSET SIZE FIELD
//        0   80 HeaderText (blank-padded, never read back)
//       80    1 DeletedMark (0x1A live, 0xFF marked for deletion)
//       81  256 UserName               counted string of 255
//      337    2 KbyteBalance
//      339    2 TimeBalance
//      341    2 KbytesDepositedToday
//      343    2 KbytesWithdrawnToday
//      345    2 TimeDepositedToday
//      347    2 TimeWithdrawnToday
//      349    2 TimeTransferredToday
//      351    2 KbytesTransferredToday
//      353    2 SecurityLevel
//      355    1 RobberyAllowed (boolean byte)
inline constexpr FieldTable kUserAccountFields{
    "UserAccount", UserAccount::kSize,
    Field{0, 80, kBytes, &UserAccount::HeaderText},
    Field{80, 1, kU8, &UserAccount::DeletedMark},
    Field{81, 256, kCounted, &UserAccount::UserName},
    Field{337, 2, kU16, &UserAccount::KbyteBalance},
    Field{339, 2, kU16, &UserAccount::TimeBalance},
    Field{341, 2, kU16, &UserAccount::KbytesDepositedToday},
    Field{343, 2, kU16, &UserAccount::KbytesWithdrawnToday},
    Field{345, 2, kU16, &UserAccount::TimeDepositedToday},
    Field{347, 2, kU16, &UserAccount::TimeWithdrawnToday},
    Field{349, 2, kU16, &UserAccount::TimeTransferredToday},
    Field{351, 2, kU16, &UserAccount::KbytesTransferredToday},
    Field{353, 2, kU16, &UserAccount::SecurityLevel},
    Field{355, 1, kBoolean, &UserAccount::RobberyAllowed},
};
static_assert(kUserAccountFields.Sound());

// DoorUserHeaderText: "Tolvane v0.50  User Account DataBase  -  By " and
// the credit text, cut to 60 characters, then blank-padded to 80.
std::string DoorUserHeaderText();
// SetdeskUserHeaderText: "Tolvane v0.50  User Account DataBase File",
// blank-padded to 80.
std::string SetdeskUserHeaderText();

// NewDoorAccount: the account the door appends for a new caller: its header,
// live mark, the name, zero balances and counters, the level and the answer
// to the robbery question.
UserAccount NewDoorAccount(std::string_view name, uint16_t security_level, bool robbery_allowed);

// NewSetdeskAccount: the account the account manager appends.
UserAccount NewSetdeskAccount(std::string_view name, uint16_t kbyte_balance, uint16_t time_balance,
                              uint16_t security_level, bool robbery_allowed);

// SameUserName: names compared in capitals (only a to z fold).
bool SameUserName(std::string_view a, std::string_view b);

}  // namespace records
