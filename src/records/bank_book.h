#pragma once
// BankBook: the door's ledger "BankBook.Dat", kept open for the whole run
// with one working record whose fixed part (header, end mark, owner's hash)
// is set at start-up. Entries are only ever appended, at the real end and
// under the file's lock, so that nodes appending at once lose no entry.

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/clock.h"
#include "host/file.h"
#include "records/bank_book_record.h"
#include "records/record_cursor.h"

namespace records {

inline constexpr std::string_view BankBookFileName = "BankBook.Dat";

// NewBankBookRecord: the working record's fixed part for an owner: header,
// end mark, the owner's hash, empty action, zero amounts, date and time.
BankBookRecord NewBankBookRecord(std::string_view owner_name, const host::DateTime& now);

class BankBook {
 public:
  BankBook() = default;

  // Open: fills the working record for the caller; opens the file, or
  // creates it with the working record as record 0. *created is true when
  // the file was not found (the door then logs LogBankBookCreated). An
  // existing file that is empty also gets record 0, so that listings,
  // which start at record 1, never hide a real entry.
  static BankBook Open(std::string_view path, std::string_view caller_name, const host::DateTime& now,
                       bool* created = nullptr);

  bool is_open() const { return file_.is_open(); }
  const BankBookRecord& working() const { return working_; }
  uint64_t Count() const { return file_.Count(); }

  // Append: sets the action, the six numbers, the date and the time in the
  // working record and appends it; returns its record number.
  uint64_t Append(const BankBookEntry& entry, const host::DateTime& now);
  // Entry: the record Append would append, for a journal unit that appends
  // it together with other changes (records/journal.h).
  const BankBookRecord& Entry(const BankBookEntry& entry, const host::DateTime& now);
  const std::string& path() const { return file_.name(); }

  // Entries: a walk over records 1 to the end for a listing. Appends always
  // go to the real end, so a listing never moves where they land.
  class Entries {
   public:
    explicit Entries(const host::RecordFile& file) : cursor_(file, 1) {}
    std::optional<BankBookRecord> Next();
    uint64_t index() const { return cursor_.index(); }

   private:
    RecordCursor cursor_;
  };
  Entries List() const { return Entries(file_); }

  void Close() { file_.Close(); }

 private:
  host::RecordFile file_;
  BankBookRecord working_;
};

}  // namespace records
