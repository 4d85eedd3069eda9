/*
 * Carries the caller's account between memory and the user file without losing what others wrote
 * there meanwhile. door.account is the session's copy and door.account_base the record it was last
 * compared with; their difference is what this session still has to save. SaveCallerAccount writes
 * that difference at once, RefreshCallerAccount only moves it onto a fresh record, and DoorUnit
 * collects it with other records as steps for one Commit. Whoever writes the account must then
 * move both copies on, or the same change would be applied again.
 */
#include "door/account_write_back.h"

#include <algorithm>

#include "door/door.h"
#include "door/screens/messages_screen.h"
#include "door/session_accounting.h"
#include "host/exit.h"
#include "records/message_file.h"
#include "records/message_record.h"
#include "records/user_file.h"

namespace door {

namespace {

// With base 100 and mine 70 the session took 30, so a fresh 150 becomes 120. With base 50, mine 0
// and fresh 20 the sum is -30, which is cut to 0 instead of wrapping to a huge balance.
uint16_t ApplyChange(uint16_t fresh, uint16_t base, uint16_t mine) {
  int32_t value = int32_t{fresh} + (int32_t{mine} - int32_t{base});
  return static_cast<uint16_t>(std::clamp<int32_t>(value, 0, 65535));
}

// When both the session and another program changed the field, the session's value wins.
template <typename T>
T Changed(const T& fresh, const T& base, const T& mine) {
  return mine == base ? fresh : mine;
}

}  // namespace

records::UserAccount MergeSessionChanges(const records::UserAccount& fresh, const records::UserAccount& base,
                                         const records::UserAccount& mine) {
  // Starting from fresh means that a field not named below keeps the file's value.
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
    // Both copies take the written record, so the difference is zero again. With an old base of
    // 100 and 130 in memory, a second save would otherwise add the same 30 once more.
    door.account = written;
    door.account_base = written;
  }
  if (door.exit_file.is_open()) WriteExitInformation(door);
}

void RefreshCallerAccount(Door& door) {
  records::UserAccount fresh = records::ReadAccount(door.user_file, door.state.CurrentAccountIndex);
  door.account = MergeSessionChanges(fresh, door.account_base, door.account);
  // The base becomes the fresh record, not the merged one, which keeps the difference alive: base
  // 100, mine 70 and fresh 150 give mine 120 and base 150, still 30 to take off.
  door.account_base = fresh;
}

DoorUnit::DoorUnit(Door& door)
    : door_(door),
      unit_(door.user_file, records::JournalAnswer{records::JournalProgram::kDoor,
                                                   [&door](const std::string& line) { door.io.WriteLocalLine(line); },
                                                   std::string()}) {
  // unit_ is built before this body runs, so the refresh reads the record under the unit's lock.
  if (!door.account_pending) RefreshCallerAccount(door);
}

records::UserAccount DoorUnit::ReadAccount(uint64_t index) const { return records::ReadAccount(door_.user_file, index); }

void DoorUnit::SetAccount(uint64_t index, const records::UserAccount& before, const records::UserAccount& after) {
  const auto before_bytes = before.Encode();
  const auto after_bytes = after.Encode();
  // NoLock, because the unit already holds the user file's lock.
  unit_.work().SetRecord(door_.user_file.name(), index, before_bytes, after_bytes, records::FileLocking::NoLock);
}

// Only adds steps: door_.account and its base stay as they are until Commit, so an abandoned unit
// leaves the session's changes unsaved but not lost.
void DoorUnit::SaveCaller() {
  if (!door_.account_pending) {
    const uint64_t index = door_.state.CurrentAccountIndex;
    const records::UserAccount fresh = records::ReadAccount(door_.user_file, index);
    const records::UserAccount written = MergeSessionChanges(fresh, door_.account_base, door_.account);
    SetAccount(index, fresh, written);
    caller_written_ = written;
  }
  if (door_.exit_file.is_open()) {
    std::array<uint8_t, kExitInfoSize> before{};
    door_.exit_file.ReadAt(0, before);
    const auto& after = door_.exit_info.raw();
    // An unchanged EXITINFO.BBS adds no step. This file is not covered by the user file's lock,
    // hence FileLocking::Lock.
    if (before != after)
      unit_.work().SetRecord(door_.exit_file.name(), 0, before, after, records::FileLocking::Lock);
  }
}

void DoorUnit::SetCaller(const records::UserAccount& after) {
  // account_base serves as the before image because the constructor has just set it to the record
  // in the file; this needs a caller whose account is no longer pending.
  SetAccount(door_.state.CurrentAccountIndex, door_.account_base, after);
  caller_written_ = after;
}

void DoorUnit::AppendEntry(const records::BankBookEntry& entry) { AppendEntry(entry, door_.clock.Now()); }

void DoorUnit::AppendEntry(const records::BankBookEntry& entry, const host::DateTime& at) {
  // Without a bank book the entry is dropped silently and the rest of the unit goes on.
  if (!door_.bank_book) return;
  const auto bytes = door_.bank_book->Entry(entry, at).Encode();
  unit_.work().AppendRecord(door_.bank_book->path(), bytes, records::FileLocking::Lock);
}

void DoorUnit::PostNotice(std::string_view line1, std::string_view line2, std::string_view line3,
                          std::string_view recipient_name) {
  const auto bytes = records::NewMessage(line1, line2, line3, BankNoticeSender(), recipient_name).Encode();
  unit_.work().AppendRecord(door_.HomePath(records::MessageFileName), bytes, records::FileLocking::Lock);
}

void DoorUnit::Commit() {
  unit_.Commit();
  // The session's copies move on only after the unit's own Commit has returned, and only if a step
  // changed the caller's record.
  if (caller_written_) {
    door_.account = *caller_written_;
    door_.account_base = *caller_written_;
  }
}

}  // namespace door
