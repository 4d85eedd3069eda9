#include "door/account_write_back.h"

#include <algorithm>

#include "door/door.h"
#include "door/session_accounting.h"
#include "records/user_file.h"

namespace door {

namespace {

uint16_t ApplyChange(uint16_t fresh, uint16_t base, uint16_t mine) {
  int32_t value = int32_t{fresh} + (int32_t{mine} - int32_t{base});
  return static_cast<uint16_t>(std::clamp<int32_t>(value, 0, 65535));
}

template <typename T>
T Changed(const T& fresh, const T& base, const T& mine) {
  return mine == base ? fresh : mine;
}

}  // namespace

records::UserAccount MergeSessionChanges(const records::UserAccount& fresh, const records::UserAccount& base,
                                         const records::UserAccount& mine) {
  records::UserAccount out = fresh;
  out.KbyteBalance = ApplyChange(fresh.KbyteBalance, base.KbyteBalance, mine.KbyteBalance);
  out.TimeBalance = ApplyChange(fresh.TimeBalance, base.TimeBalance, mine.TimeBalance);
  out.KbytesDepositedToday = ApplyChange(fresh.KbytesDepositedToday, base.KbytesDepositedToday, mine.KbytesDepositedToday);
  out.KbytesWithdrawnToday = ApplyChange(fresh.KbytesWithdrawnToday, base.KbytesWithdrawnToday, mine.KbytesWithdrawnToday);
  out.TimeDepositedToday = ApplyChange(fresh.TimeDepositedToday, base.TimeDepositedToday, mine.TimeDepositedToday);
  out.TimeWithdrawnToday = ApplyChange(fresh.TimeWithdrawnToday, base.TimeWithdrawnToday, mine.TimeWithdrawnToday);
  out.TimeTransferredToday = ApplyChange(fresh.TimeTransferredToday, base.TimeTransferredToday, mine.TimeTransferredToday);
  out.KbytesTransferredToday =
      ApplyChange(fresh.KbytesTransferredToday, base.KbytesTransferredToday, mine.KbytesTransferredToday);
  out.HeaderText = Changed(fresh.HeaderText, base.HeaderText, mine.HeaderText);
  out.DeletedMark = Changed(fresh.DeletedMark, base.DeletedMark, mine.DeletedMark);
  if (mine.UserName.raw() != base.UserName.raw()) out.UserName = mine.UserName;
  out.SecurityLevel = Changed(fresh.SecurityLevel, base.SecurityLevel, mine.SecurityLevel);
  out.RobberyAllowed = Changed(fresh.RobberyAllowed, base.RobberyAllowed, mine.RobberyAllowed);
  return out;
}

void SaveCallerAccount(Door& door) {
  if (!door.account_pending) {
    const auto index = door.state.CurrentAccountIndex;
    records::UserAccount written =
        records::UpdateAccount(door.user_file, index, [&door](records::UserAccount& fresh) {
          fresh = MergeSessionChanges(fresh, door.account_base, door.account);
        });
    door.account = written;
    door.account_base = written;
  }
  if (door.exit_file.is_open()) WriteExitInformation(door);
}

void RefreshCallerAccount(Door& door) {
  records::UserAccount fresh = records::ReadAccount(door.user_file, door.state.CurrentAccountIndex);
  door.account = MergeSessionChanges(fresh, door.account_base, door.account);
  door.account_base = fresh;
}

}  // namespace door
