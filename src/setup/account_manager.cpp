#include "setup/account_manager.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/path.h"
#include "records/bank_locks.h"
#include "records/identity.h"
#include "records/bank_unit.h"
#include "records/text.h"
#include "records/user_account.h"
#include "records/user_file.h"
#include "setup/account_sort.h"
#include "setup/file_rewrite.h"
#include "setup/number_text.h"
#include "setup/top_menu.h"

namespace setup {

using records::UserAccount;
using screen::Attribute;

namespace {

const uint8_t kLightCyan = Attribute(11, 0);
const uint8_t kWhite = Attribute(15, 0);

// A size that cannot be found out counts as unusable, the same as a missing or empty file.
bool UserFileUsable() {
  auto size = host::FileSize(kUserFileName);
  return host::FileExists(kUserFileName) && size && *size > 0;
}

// NoUserFile: the dialog for a missing or empty user file.
bool RefuseWithoutUserFile(Desk& desk) {
  // The result is true when the operation was refused. The dialog has then been shown and a key
  // awaited, so the caller has only to return.
  if (UserFileUsable()) return false;
  WideDialog(desk, "");
  LineBreak(desk);
  LocalColourText(desk, "         Sorry, Tolvane Userfile doesn't exist.. Press a key.");
  desk.WaitKey();
  UseWholeScreen(desk);
  return true;
}

// OperationWindow: the framed window of an operation, rows 6 to
// 5 + height - 2, columns 9 to 71.
void OperationWindow(Desk& desk, int height) {
  UseWholeScreen(desk);
  ShadowedBox(desk, 5, 8, height, 65);
  desk.screen().SetAttribute(kWhite);
  // A height of 13 gives rows 6 to 16. Columns 9 to 71 are 63 wide, the length passed to SetupRule
  // throughout, so a change to this width has to be made there too.
  ConfineWriting(desk, 6, 9, 5 + height - 2, 71, false);
}

// OpenUserFileOrSay: the user file for an operation, or the failure box
// (a user file the sysop may not write must not end setdesk with unsaved
// configuration edits).
std::optional<host::RecordFile> OpenUserFileOrSay(Desk& desk, host::Access access) {
  int error = 0;
  auto file = host::RecordFile::TryOpen(kUserFileName, UserAccount::kSize, access, &error);
  if (!file)
    FileFailureBox(desk, kUserFileName, "open " + host::HostPath(kUserFileName) + ": " + std::strerror(error),
                   access == host::Access::ReadOnly ? FileUse::Reading : FileUse::Writing);
  // When this is empty the sysop has already been told, so callers return without a message of
  // their own.
  return file;
}

// UpdateAccountOrSay: under the lock, the record read afresh, changed and
// written back; a failed write is told in the failure box.
void UpdateAccountOrSay(Desk& desk, host::RecordFile& file, uint64_t index,
                        const std::function<void(UserAccount&)>& change) {
  int error = 0;
  {
    const records::BankUnit held(file);
    UserAccount account = records::ReadAccount(file, index);
    change(account);
    error = file.file().TryWriteAt(index * UserAccount::kSize, account.Encode()).ErrorNumber();
  }
  if (error != 0)
    FileFailureBox(desk, kUserFileName, "write " + host::HostPath(kUserFileName) + ": " + std::strerror(error));
}

void TitleLine(Desk& desk, std::size_t blanks, std::string_view title) {
  LocalColourText(desk, std::string(blanks, ' ') + std::string(records::ProgramName) + " v" +
                            std::string(records::VersionText) + std::string(title));
}

// An empty name comes back when nothing was typed; AddAccount then saves nothing and AccountSearch
// searches for nothing.
std::string NameField(Desk& desk) {
  LocalColourText(desk, " Enter UserName : ");
  std::string name;
  FieldEditor(desk, name, kFieldFillCharacter, 35, kFieldTextColour, kFieldFillColour);
  return name;
}

uint16_t NumberField(Desk& desk, std::string_view prompt) {
  LocalColourText(desk, prompt);
  std::string text;
  // Five characters are enough for 65535, the largest value of the uint16_t returned. What an
  // empty entry or one like 70000 becomes is up to NumberValue.
  FieldEditor(desk, text, kFieldFillCharacter, 5, kFieldTextColour, kFieldFillColour);
  LineBreak(desk);
  return NumberValue(text);
}

// Holds one of three outcomes: picked is set, quit is true, or neither. Neither means that no name
// matched, that every match was declined, or that no text was typed.
struct SearchResult {
  std::optional<uint64_t> picked;
  bool quit = false;
};

// AccountSearch: offers every account whose name holds the typed text (in
// capitals) in file order, until one is picked, Q or the end of the file.
SearchResult AccountSearch(Desk& desk, host::RecordFile& file, std::string_view question) {
  LineBreak(desk);
  SetupRule(desk, 63);
  LineBreak(desk);
  std::string typed = NameField(desk);
  LineBreak(desk);
  LineBreak(desk);
  SearchResult result;
  // An empty text occurs nowhere.
  if (typed.empty()) return result;
  auto& s = desk.screen();
  records::AccountSearch search(file, typed);
  while (auto match = search.NextMatch()) {
    std::string name = match->account.UserName.str();
    // Each match takes the place of the one before on the same row. The carriage return has to
    // come first, because the erase starts at the cursor.
    s.Write('\r');
    s.ClearToEndOfLine();
    LocalColourText(desk, " User Found: ");
    s.SetAttribute(kLightCyan);
    s.Write(name);
    LocalColourText(desk, question);
    uint8_t answer = desk.ReadChoice("YNQ");
    if (answer == 'Y') {
      result.picked = match->index;
      return result;
    }
    if (answer == 'Q') {
      result.quit = true;
      return result;
    }
  }
  return result;
}

std::string YesNo(bool yes) { return yes ? "(YES)" : "(NO)"; }

// ApplyChanges: the fields the sysop changed, from the account as the
// editor read it (before) to the account as he left it (after), laid over
// a fresh copy; a door's change to any other field stays.
void ApplyChanges(const UserAccount& before, const UserAccount& after, UserAccount& fresh) {
  auto apply = [](const auto& b, const auto& a, auto& f) {
    // If the balance was 500 when the editor read it and a door has since made it 450, an
    // untouched 500 leaves the 450 alone. If the sysop set 600, then 600 is written over the 450.
    if (a != b) f = a;
  };
  apply(before.KbyteBalance, after.KbyteBalance, fresh.KbyteBalance);
  apply(before.TimeBalance, after.TimeBalance, fresh.TimeBalance);
  apply(before.KbytesDepositedToday, after.KbytesDepositedToday, fresh.KbytesDepositedToday);
  apply(before.KbytesWithdrawnToday, after.KbytesWithdrawnToday, fresh.KbytesWithdrawnToday);
  apply(before.TimeDepositedToday, after.TimeDepositedToday, fresh.TimeDepositedToday);
  apply(before.TimeWithdrawnToday, after.TimeWithdrawnToday, fresh.TimeWithdrawnToday);
  apply(before.TimeTransferredToday, after.TimeTransferredToday, fresh.TimeTransferredToday);
  apply(before.KbytesTransferredToday, after.KbytesTransferredToday, fresh.KbytesTransferredToday);
  apply(before.SecurityLevel, after.SecurityLevel, fresh.SecurityLevel);
  apply(before.RobberyAllowed, after.RobberyAllowed, fresh.RobberyAllowed);
  // Every field the editor can change needs a line in this list; a change to one that is left out
  // would be shown in the editor but not saved.
  apply(before.DeletedMark, after.DeletedMark, fresh.DeletedMark);
}

// Edits are made to a copy in memory, and the file is not written until the sysop leaves the list.
// The name is shown but cannot be changed here.
void AccountEditor(Desk& desk, host::RecordFile& file, uint64_t index) {
  auto& s = desk.screen();
  UserAccount account = records::ReadAccount(file, index);
  // Must be copied before the first edit, since ApplyChanges finds the sysop's changes by
  // comparing against it.
  const UserAccount before = account;
  s.SetAttribute(kWhite);
  s.ClearWindow();
  LocalColourText(desk, " Editing Account: ");
  s.SetAttribute(kLightCyan);
  s.Write(account.UserName.str());
  if (account.DeletedMark == records::kDeletedAccountMark) {
    s.SetAttribute(Attribute(14, 0));
    s.Write(" (To be deleted)");
  }
  LineBreak(desk);
  SetupRule(desk, 63);
  // The pointers lead into account, so a number changed through this table changes the copy that
  // is saved later. The order sets the menu numbers 1 to 9; the two switches added in the loop
  // follow as 10 and 11.
  const std::array<std::pair<const char*, uint16_t*>, 9> numbers = {{
      {"Kbyte Balance", &account.KbyteBalance},
      {"Time Balance", &account.TimeBalance},
      {"Today's KBytes Deposited", &account.KbytesDepositedToday},
      {"Today's KBytes Withdrawn", &account.KbytesWithdrawnToday},
      {"Today's Time Deposited", &account.TimeDepositedToday},
      {"Today's Time Withdrawn", &account.TimeWithdrawnToday},
      {"Today's Time Transferred", &account.TimeTransferredToday},
      {"Today's KBytes Transferred", &account.KbytesTransferredToday},
      {"User Security Level", &account.SecurityLevel},
  }};
  const MenuLayout layout = MenuLayout::At(5, 4, 26);
  int current = 1;
  for (;;) {
    // Blanks rows 8 to 20 and columns 9 to 71, which is the window EditAccount made, less its
    // first two rows with the account's name and the rule. Being a direct write, it leaves the
    // cursor alone.
    s.FillRect(8, 9, 13, 63, ' ', kWhite);
    // Built afresh on each pass, because the YES and NO texts change when a switch is flipped.
    std::vector<std::string> entries;
    for (const auto& [label, value] : numbers) entries.push_back(label);
    entries.push_back("Rob Bank Priveledge " + YesNo(account.RobberyAllowed != 0));
    entries.push_back("User Deleted " + YesNo(account.DeletedMark == records::kDeletedAccountMark));
    int choice = ListPicker(desk, current, entries, layout);
    // Leaving the list goes on to the save below; there is no separate question about keeping the
    // changes.
    if (choice == 0) break;
    current = choice;
    if (choice <= 9) {
      NumberBox(desk, *Chosen(numbers, choice).second);
    } else if (choice == 10) {
      // Any value but 0 shows as YES and is switched to 0. Switching back stores 1, whatever the
      // value was before.
      account.RobberyAllowed = account.RobberyAllowed ? 0 : 1;
    } else {
      // Any value other than the deleted mark is treated as live, so the first switch marks the
      // account as deleted.
      account.DeletedMark = account.DeletedMark == records::kDeletedAccountMark ? records::kLiveAccountMark
                                                                               : records::kDeletedAccountMark;
    }
  }
  // The record is read again under its lock: a door may have changed the
  // account while the editor was open.
  UpdateAccountOrSay(desk, file, index, [&](UserAccount& fresh) { ApplyChanges(before, account, fresh); });
}

}  // namespace

void AddAccount(Desk& desk) {
  OperationWindow(desk, 13);
  TitleLine(desk, 15, "- Add User Account");
  LineBreak(desk);
  SetupRule(desk, 63);
  LineBreak(desk);
  std::string name = NameField(desk);
  LineBreak(desk);
  if (!name.empty() && UserFileUsable()) {
    auto file = OpenUserFileOrSay(desk, host::Access::ReadOnly);
    if (!file) return;
    // Accounts marked for deletion count too: they are still in the file.
    if (records::FindAccount(*file, name)) {
      LineBreak(desk);
      LocalColourText(desk, " This User Already Exists! Press A Key .. ");
      desk.WaitKey();
      return;
    }
    if (records::FindNameHashHolder(*file, name)) {
      MessageBox(desk, {std::string(records::NameHashRefusalText)});
      return;
    }
  }
  if (name.empty()) return;
  uint16_t kbytes = NumberField(desk, " KByte Balance  : ");
  uint16_t minutes = NumberField(desk, " Time Balance   : ");
  uint16_t level = NumberField(desk, " User Security  : ");
  LocalColourText(desk, " Allow Robbery? : ");
  bool robbery = desk.ReadChoice("YN") == 'Y';
  UserAccount account = records::NewSetdeskAccount(name, kbytes, minutes, level, robbery);
  LineBreak(desk);
  LineBreak(desk);
  LocalColourText(desk, " Save This User, Are You SURE? (Y/N) :");
  if (desk.ReadChoice("YN") != 'Y') return;
  int error = 0;
  bool created = false;
  auto file = host::BinaryFile::TryOpenOrCreate(kUserFileName, &created, &error);
  if (!file) {
    FileFailureBox(desk, kUserFileName, "open " + host::HostPath(kUserFileName) + ": " + std::strerror(error));
    return;
  }
  host::RecordFile users(std::move(*file), UserAccount::kSize);
  bool borrowed = false;
  {
    // At the real end, found under the lock; a partial record there is not
    // an account, and is written over. The name's hash is checked again
    // here: a door may have opened such an account while the sysop typed.
    const records::BankUnit held(users);
    borrowed = records::FindNameHashHolder(users, name).has_value();
    if (!borrowed) error = users.file().TryWriteAt(users.Count() * UserAccount::kSize, account.Encode()).ErrorNumber();
  }
  if (borrowed || error != 0) {
    // A file made for this account alone goes again, so no empty user file
    // is left behind.
    if (created && users.file().Size() == 0) (void)host::RemoveFile(kUserFileName);
    users.Close();
    if (borrowed)
      MessageBox(desk, {std::string(records::NameHashRefusalText)});
    else
      FileFailureBox(desk, kUserFileName, "write " + host::HostPath(kUserFileName) + ": " + std::strerror(error));
    return;
  }
  users.Close();
}

void EditAccount(Desk& desk) {
  if (RefuseWithoutUserFile(desk)) return;
  OperationWindow(desk, 17);
  TitleLine(desk, 16, "- Account Editor");
  // Opened for writing before the search, so that a file which cannot be written is reported
  // before the sysop has typed anything.
  auto file = OpenUserFileOrSay(desk, host::Access::ReadWrite);
  if (!file) return;
  SearchResult found = AccountSearch(desk, *file, ". Edit? (Y/N/Q): ");
  if (!found.picked) {
    // Quitting needs no answer. Declining every match or typing no name ends with the same message
    // as finding none.
    if (!found.quit) {
      LineBreak(desk);
      LocalColourText(desk, " Sorry, no user match found. Press a key.");
      desk.WaitKey();
    }
    return;
  }
  AccountEditor(desk, *file, *found.picked);
}

// The record stays in the file with its mark set, so the account can still be found by a search
// and the editor's last entry can take the mark off again.
void DeleteAccount(Desk& desk) {
  if (RefuseWithoutUserFile(desk)) return;
  OperationWindow(desk, 9);
  TitleLine(desk, 16, "- Account Deletion");
  auto file = OpenUserFileOrSay(desk, host::Access::ReadWrite);
  if (!file) return;
  SearchResult found = AccountSearch(desk, *file, ". Delete? (Y/N/Q): ");
  if (!found.picked) return;
  // Only the mark changes: the account is read again under the lock so a
  // door's change made meanwhile is kept.
  UpdateAccountOrSay(desk, *file, *found.picked,
                     [](UserAccount& account) { account.DeletedMark = records::kDeletedAccountMark; });
}

void ListAccounts(Desk& desk) {
  if (RefuseWithoutUserFile(desk)) return;
  OperationWindow(desk, 16);
  auto& s = desk.screen();
  LocalColourText(desk, " Username:                          Time   Kbytes   Rob Bank");
  LineBreak(desk);
  SetupRule(desk, 63);
  // The heading and rule on rows 6 and 7 are now outside the window, so clearing it between pages
  // leaves them standing.
  ConfineWriting(desk, 8, 9, 19, 71, false);
  auto opened = OpenUserFileOrSay(desk, host::Access::ReadOnly);
  if (!opened) return;
  host::RecordFile& file = *opened;
  // Counted once, so the total at the end agrees with the accounts listed even if one is added
  // meanwhile.
  const uint64_t count = file.Count();
  for (uint64_t i = 0; i < count; ++i) {
    UserAccount account = records::ReadAccount(file, i);
    s.SetAttribute(kLightCyan);
    s.Write(account.DeletedMark == records::kDeletedAccountMark ? uint8_t{254} : uint8_t{' '});
    // A name longer than its column would run into the figures.
    LocalColourText(desk, account.UserName.str().substr(0, 35));
    // The row is relative to the window, as GoTo expects. The mark and at most 35 characters of
    // name fill columns 1 to 36, so the figures can start at 37.
    int row = s.CursorInWindow().row;
    s.SetAttribute(kLightCyan);
    s.GoTo(row, 37);
    s.Write(NumberText(account.TimeBalance));
    s.GoTo(row, 44);
    s.Write(NumberText(account.KbyteBalance));
    s.GoTo(row, 53);
    s.Write(account.RobberyAllowed ? "Yes" : "No");
    LineBreak(desk);
    // Eleven accounts and the prompt fill the twelve rows from 8 to 19 without scrolling. A taller
    // page would push its first accounts out of sight.
    if ((i + 1) % 11 == 0) {
      LocalColourText(desk, "Press A Key To Continue ... ");
      desk.WaitKey();
      s.SetAttribute(kWhite);
      s.ClearWindow();
    }
  }
  file.Close();
  // At most ten accounts remain on the last page, so this blank line and the closing message still
  // fit, ending on the twelfth row.
  LineBreak(desk);
  LocalColourText(desk, " END OF USER LIST (Total: " + std::to_string(count) + ") - Press A Key ... ");
  desk.WaitKey();
}

// SortBusyText: why the sort cannot run yet; empty for a unit of farlink's
// under way, which ends within moments.
std::string_view SortBusyText(SortStatus status) {
  switch (status) {
    case SortStatus::kMaintenanceRunning:
      return "The maintenance is running";
    case SortStatus::kCallersInBank:
      return "Callers are in the bank";
    default:
      return "";
  }
}

constexpr int kSortRetryMs = 250;

void SortAccounts(Desk& desk) {
  if (RefuseWithoutUserFile(desk)) return;
  WideDialog(desk, "User Sorter");
  LineBreak(desk);
  LocalColourText(desk, "       Sorting " + std::string(records::ProgramName) + " UserFile, Please Wait .. ");
  // Tried until it runs or the sysop gives up with Esc; the reason stands
  // on the dialog's last row meanwhile.
  std::string_view shown;
  for (;;) {
    desk.io().Present(desk.screen());
    const SortOutcome sorted = SortUserFile(kUserFileName, records::LockFileName);
    if (sorted.status == SortStatus::kOpenFailed) {
      FileFailureBox(desk, kUserFileName, sorted.failure.Text());
      return;
    }
    if (sorted.status == SortStatus::kSorted) break;
    const std::string_view busy = SortBusyText(sorted.status);
    if (busy != shown) {
      shown = busy;
      const std::string line = busy.empty() ? std::string() : "       " + std::string(busy) + ", Esc gives up ..";
      WriteAt(desk, 3, 1, kInteriorColour, line + std::string(70 - line.size(), ' '));
    }
    if (desk.io().CharacterWithin(kSortRetryMs) && desk.ReadKey() == kEsc) return;
  }
  if (!shown.empty()) WriteAt(desk, 3, 1, kInteriorColour, std::string(70, ' '));
  LocalColourText(desk, "Press A Key ..");
  desk.WaitKey();
}

void AccountManager(Desk& desk) {
  const std::vector<std::string> entries = {"Add Account", "Edit Account", "Delete Account", "List Accounts",
                                            "Sort Accounts"};
  int current = 1;
  for (;;) {
    int choice = TopPullDown(desk, 7, current, entries);
    if (choice == 0) return;
    // Remembered so that the menu opens again on the operation just used.
    current = choice;
    switch (choice) {
      case 1:
        AddAccount(desk);
        break;
      case 2:
        EditAccount(desk);
        break;
      case 3:
        DeleteAccount(desk);
        break;
      case 4:
        ListAccounts(desk);
        break;
      // With five entries this is choice 5. A sixth entry needs a case of its own, or choosing it
      // would sort the file.
      default:
        SortAccounts(desk);
        break;
    }
    // Operations return from many places with their window still in force, so it is lifted here
    // once for all of them.
    UseWholeScreen(desk);
  }
}

}  // namespace setup
