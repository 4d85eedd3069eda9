#include "records/bank_book.h"

#include "host/exit.h"
#include "host/path.h"
#include "records/text.h"

namespace records {

BankBookRecord NewBankBookRecord(std::string_view owner_name, const host::DateTime& now) {
  BankBookRecord r;
  r.HeaderText = HeaderBytes(BankBookHeaderText());
  r.EndOfTextMark = 0x1A;
  r.OwnerNameHash = UserNameHash(owner_name);
  r.Date = DayMonthText(now);
  r.Time = ClockText(now);
  return r;
}

BankBook BankBook::Open(std::string_view path, std::string_view caller_name, const host::DateTime& now,
                        bool* created) {
  BankBook book;
  book.working_ = NewBankBookRecord(caller_name, now);
  const bool existed = host::FileExists(path);
  int error = 0;
  auto file = host::BinaryFile::TryOpenOrCreate(path, nullptr, &error);
  if (!file) host::IoErrorStop(existed ? "open" : "create", path, error);
  book.file_ = host::RecordFile(std::move(*file), BankBookRecord::kSize);
  {
    // Under the lock, so that two nodes creating it at once write one record 0.
    host::FileLock lock(book.file_.file());
    if (book.file_.Count() == 0) book.file_.Write(0, book.working_.Encode());
  }
  if (created) *created = !existed;
  return book;
}

uint64_t BankBook::Append(const BankBookEntry& entry, const host::DateTime& now) {
  return file_.Append(Entry(entry, now).Encode());
}

const BankBookRecord& BankBook::Entry(const BankBookEntry& entry, const host::DateTime& now) {
  // The code is set as a string field is assigned: where it is shorter
  // than the last one, the bytes after it keep what that one left.
  CountedString<10> action = working_.Action;
  action = entry.Action.str();
  static_cast<BankBookEntry&>(working_) = entry;
  working_.Action = action;
  working_.Date = DayMonthText(now);
  working_.Time = ClockText(now);
  return working_;
}

std::optional<BankBookRecord> BankBook::Entries::Next() {
  auto bytes = cursor_.Next();
  if (!bytes) return std::nullopt;
  return BankBookRecord::Decode(*bytes);
}

}  // namespace records
