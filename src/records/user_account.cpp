/*
 * Builds new bank accounts, resets their daily counters and converts them to and from stored
 * bytes. The two New functions differ in their header text and in who sets the balances; both
 * return a live account that is not yet written to a file. Encode and Decode share the
 * kUserAccountFields table.
 */
#include "records/user_account.h"

#include "records/identity.h"
#include "records/text.h"

namespace records {

// Leaves both balances alone, and changes only the struct: the caller must still write the record.
void UserAccount::ClearDailyCounters() {
  KbytesDepositedToday = 0;
  KbytesWithdrawnToday = 0;
  TimeDepositedToday = 0;
  TimeWithdrawnToday = 0;
  TimeTransferredToday = 0;
  KbytesTransferredToday = 0;
}

UserAccount::Bytes UserAccount::Encode() const { return kUserAccountFields.Encode(*this); }

UserAccount UserAccount::Decode(std::span<const uint8_t> bytes) {
  return kUserAccountFields.Decode<UserAccount>(bytes);
}

std::string DoorUserHeaderText() {
  std::string text = std::string(ProgramName) + " v" + std::string(VersionText) + " User Account DataBase  -  By " +
                     std::string(CreditText);
  // The cut to 60 comes before the padding, so at least the last 20 of the 80 characters are
  // blanks.
  return HeaderText(text.substr(0, 60));
}

std::string SetdeskUserHeaderText() {
  return HeaderText(std::string(ProgramName) + " v" + std::string(VersionText) + " User Account DataBase File");
}

UserAccount NewDoorAccount(std::string_view name, uint16_t security_level, bool robbery_allowed) {
  // Balances and daily counters keep the struct's zero defaults.
  UserAccount a;
  a.HeaderText = HeaderBytes(DoorUserHeaderText());
  a.DeletedMark = kLiveAccountMark;
  a.UserName = name;
  a.SecurityLevel = security_level;
  a.RobberyAllowed = robbery_allowed ? 1 : 0;
  return a;
}

UserAccount NewSetdeskAccount(std::string_view name, uint16_t kbyte_balance, uint16_t time_balance,
                              uint16_t security_level, bool robbery_allowed) {
  UserAccount a;
  a.HeaderText = HeaderBytes(SetdeskUserHeaderText());
  a.DeletedMark = kLiveAccountMark;
  a.UserName = name;
  a.KbyteBalance = kbyte_balance;
  a.TimeBalance = time_balance;
  a.SecurityLevel = security_level;
  a.RobberyAllowed = robbery_allowed ? 1 : 0;
  return a;
}

// Length and blanks count, so "Ann" matches "ANN" but not "Ann ".
bool SameUserName(std::string_view a, std::string_view b) { return Capitals(a) == Capitals(b); }

}  // namespace records
