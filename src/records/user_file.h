#pragma once
// The user account file "Tolvane.Dat": find the caller, the pick-another-
// account walk, read, write, append, and the locked read-modify-write that
// keeps one program from overwriting another's change to an account.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/file.h"
#include "records/record_cursor.h"
#include "records/user_account.h"

namespace records {

inline constexpr std::string_view UserFileName = "Tolvane.Dat";

struct NumberedAccount {
  uint64_t index = 0;  // record number
  UserAccount account;
};

// OpenUserFile: the file for record access with 356-byte records; stops
// with the input/output error report when it cannot be opened.
host::RecordFile OpenUserFile(std::string_view path);

// FindAccount: the first record, walking from record 0, whose name in
// capitals equals the caller's name in capitals; nothing when none does.
std::optional<NumberedAccount> FindAccount(const host::RecordFile& file, std::string_view caller_name);

// FindNameHashHolder: the first account (one marked deleted too) whose name
// has the name hash of caller_name but is another name in capitals: the
// account whose messages and bank book entries a new account of that name
// would share. An account is made only when there is none (call it under
// the file's lock, just before the append). Nothing when none does.
std::optional<NumberedAccount> FindNameHashHolder(const host::RecordFile& file, std::string_view caller_name);
// What the door's caller and setdesk's sysop are told then.
inline constexpr std::string_view NameHashRefusalText =
    " This name cannot open an account here. Please ask the SysOp. ";

// AccountNameIndex: each name in capitals -> the first record that holds
// it, for a program that looks up many names in one run (farlink). The
// file may change under it: a record found through it is used only once
// AccountAt confirms it, and a name it lacks is looked for by FindAccount.
using AccountNameIndex = std::unordered_map<std::string, uint64_t>;
AccountNameIndex IndexAccountNames(const host::RecordFile& file);

// AccountAt: record index when the file holds it and its name in capitals
// is this one; nothing otherwise.
std::optional<NumberedAccount> AccountAt(const host::RecordFile& file, uint64_t index, std::string_view capitals);

// AccountSearch: the pick-another-account walk. Each NextMatch gives the
// next record, in file order, whose name in capitals holds the typed text
// in capitals, skipping those the screen's rule skips. The screen offers
// it ("Match Found: "), and on "Y" takes it, on "N" asks NextMatch again,
// on "Q" stops. Nothing at the end of the file.
class AccountSearch {
 public:
  // Skip: the screen's own rule (the caller's own account, robbery off...).
  using Skip = std::function<bool(uint64_t index, const UserAccount& account)>;
  AccountSearch(const host::RecordFile& file, std::string_view typed, Skip skip = {});

  std::optional<NumberedAccount> NextMatch();

 private:
  RecordCursor cursor_;
  std::string typed_;  // in capitals
  Skip skip_;
};

// ReadAccount: record index, whole. A read past the end stops with the
// input/output error report.
UserAccount ReadAccount(const host::RecordFile& file, uint64_t index);

// WriteAccount: record index, whole, under the file's lock so that it never
// lands in the middle of another program's UpdateAccount; a journal left by
// a crash is rolled forward first (records/journal.h).
void WriteAccount(host::RecordFile& file, uint64_t index, const UserAccount& account);

// AppendAccount: at the real end of the file, under the lock; returns the
// new record's number (the record count minus 1).
uint64_t AppendAccount(host::RecordFile& file, const UserAccount& account);

// UpdateAccount: under the lock, roll a journal left by a crash forward,
// reread record index, apply the change, and write it back; returns the account as written. Use it for every change to
// an account that another program may change at the same time.
UserAccount UpdateAccount(host::RecordFile& file, uint64_t index, const std::function<void(UserAccount&)>& change);

}  // namespace records
