#include "setup/account_sort.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "host/copy_back.h"
#include "host/file.h"
#include "host/path.h"
#include "records/bank_locks.h"
#include "records/bank_unit.h"
#include "records/user_account.h"

namespace setup {

using records::UserAccount;

namespace {

constexpr size_t kRecord = UserAccount::kSize;
constexpr size_t kMarkOffset = 80;
constexpr size_t kNameOffset = 81;  // length byte, then the characters

uint8_t Capital(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

// SortKey: a record's place in the index. The first 24 characters of the
// surname and the first 8 of the first name, in capitals and packed so that
// comparing the numbers compares the texts, settle nearly every comparison
// within the index; only longer names that agree that far are compared in
// the records themselves.
constexpr size_t kSurnameWords = 3;

struct SortKey {
  uint64_t surname[kSurnameWords] = {};
  uint64_t first_name = 0;
  uint32_t record = 0;
  uint8_t length = 0;  // of the whole name
  uint8_t blank = 0;   // position of the first blank, or length when none
};

struct Name {
  const uint8_t* text;
  size_t length;
};

// The surname is the text after the first blank, the first name the text
// before it; a single word is both.
Name Surname(const uint8_t* name, const SortKey& k) {
  if (k.blank == k.length) return {name, k.length};
  return {name + k.blank + 1, static_cast<size_t>(k.length - k.blank - 1)};
}
Name FirstName(const uint8_t* name, const SortKey& k) { return {name, k.blank}; }

// By character code in capitals; a prefix comes first.
int Compare(Name a, Name b) {
  const size_t n = std::min(a.length, b.length);
  for (size_t i = 0; i < n; ++i) {
    uint8_t ca = Capital(a.text[i]), cb = Capital(b.text[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.length == b.length) return 0;
  return a.length < b.length ? -1 : 1;
}

uint64_t Packed(Name n, size_t from) {
  uint64_t word = 0;
  for (size_t i = from; i < from + 8; ++i) word = (word << 8) | (i < n.length ? Capital(n.text[i]) : 0);
  return word;
}

SortKey KeyOf(const uint8_t* record, uint32_t index) {
  SortKey k;
  k.record = index;
  k.length = record[kNameOffset];  // at most 255: always within the record
  const uint8_t* name = record + kNameOffset + 1;
  k.blank = k.length;
  for (uint8_t i = 0; i < k.length; ++i)
    if (name[i] == ' ') {
      k.blank = i;
      break;
    }
  Name surname = Surname(name, k);
  for (size_t w = 0; w < kSurnameWords; ++w) k.surname[w] = Packed(surname, w * 8);
  k.first_name = Packed(FirstName(name, k), 0);
  return k;
}

// ComparePacked: the packed prefixes, then, when they agree and both texts
// lie within them, the shorter first (its missing characters packed as 0
// agree only when the longer text holds 0 there: a prefix); otherwise 2,
// meaning the records must decide.
int ComparePacked(const uint64_t* a, const uint64_t* b, size_t words, size_t length_a, size_t length_b) {
  for (size_t w = 0; w < words; ++w)
    if (a[w] != b[w]) return a[w] < b[w] ? -1 : 1;
  const size_t packed = words * 8;
  if (length_a > packed || length_b > packed) return 2;
  if (length_a == length_b) return 0;
  return length_a < length_b ? -1 : 1;
}

}  // namespace

size_t SortAccountsInPlace(std::span<uint8_t> file_bytes) {
  const size_t count = file_bytes.size() / kRecord;
  uint8_t* base = file_bytes.data();
  std::vector<SortKey> keys;
  keys.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* record = base + i * kRecord;
    if (record[kMarkOffset] == records::kDeletedAccountMark) continue;
    keys.push_back(KeyOf(record, static_cast<uint32_t>(i)));
  }
  auto name_of = [&](const SortKey& k) { return base + k.record * kRecord + kNameOffset + 1; };
  // The record number settles equal names, so the unstable sort keeps
  // their old order.
  std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
    const size_t surname_a = a.blank == a.length ? a.length : a.length - a.blank - 1u;
    const size_t surname_b = b.blank == b.length ? b.length : b.length - b.blank - 1u;
    int c = ComparePacked(a.surname, b.surname, kSurnameWords, surname_a, surname_b);
    if (c == 2) c = Compare(Surname(name_of(a), a), Surname(name_of(b), b));
    if (c != 0) return c < 0;
    c = ComparePacked(&a.first_name, &b.first_name, 1, a.blank, b.blank);
    if (c == 2) c = Compare(FirstName(name_of(a), a), FirstName(name_of(b), b));
    if (c != 0) return c < 0;
    return a.record < b.record;
  });
  const size_t live = keys.size();
  // source[k]: the record that goes to place k; the marked records fill the
  // places after the live ones, so source is a permutation and its cycles
  // move every record once through one spare record.
  std::vector<uint32_t> source;
  source.reserve(count);
  for (const auto& k : keys) source.push_back(k.record);
  keys = {};
  for (size_t i = 0; i < count; ++i)
    if (base[i * kRecord + kMarkOffset] == records::kDeletedAccountMark) source.push_back(static_cast<uint32_t>(i));
  std::vector<bool> placed(count, false);
  std::array<uint8_t, kRecord> spare{};
  for (size_t start = 0; start < count; ++start) {
    if (placed[start] || source[start] == start) continue;
    std::memcpy(spare.data(), base + start * kRecord, kRecord);
    size_t place = start;
    for (;;) {
      placed[place] = true;
      size_t from = source[place];
      if (from == start) {
        std::memcpy(base + place * kRecord, spare.data(), kRecord);
        break;
      }
      std::memcpy(base + place * kRecord, base + from * kRecord, kRecord);
      place = from;
    }
  }
  return live;
}

std::vector<uint8_t> SortedAccountBytes(std::span<const uint8_t> file_bytes) {
  std::vector<uint8_t> bytes(file_bytes.begin(), file_bytes.end());
  bytes.resize(SortAccountsInPlace(bytes) * kRecord);
  return bytes;
}

SortOutcome SortUserFile(std::string_view user_dos_path, std::string_view lock_dos_path) {
  SortOutcome outcome;
  const auto failed = [&outcome](std::string_view dos_path, int error) {
    outcome.status = SortStatus::kOpenFailed;
    outcome.failure = host::FileResult::Failure(error, "open", host::HostPath(dos_path));
    return outcome;
  };
  int error = 0;
  std::optional<host::BinaryFile> lock_file = host::BinaryFile::TryOpenOrCreate(lock_dos_path, nullptr, &error);
  if (!lock_file) return failed(lock_dos_path, error);
  host::ByteLock pass(*lock_file, records::kPassLockByte);
  host::ByteLock doors(*lock_file, records::kDoorsLockByte);
  if (!pass.Try(host::LockMode::Exclusive)) {
    outcome.status = SortStatus::kMaintenanceRunning;
    return outcome;
  }
  if (!doors.Try(host::LockMode::Exclusive)) {
    outcome.status = SortStatus::kCallersInBank;
    return outcome;
  }
  std::optional<host::RecordFile> file =
      host::RecordFile::TryOpen(user_dos_path, kRecord, host::Access::ReadWrite, &error);
  if (!file) return failed(user_dos_path, error);
  if (!file->file().TryLockExclusive()) {
    outcome.status = SortStatus::kUserFileBusy;
    return outcome;
  }
  struct Unlock {
    const host::BinaryFile& file;
    ~Unlock() { file.Unlock(); }
  } unlock{file->file()};
  // A unit that a crashed door or farlink left half done names its records
  // by their place: it is finished before the places change.
  records::RollForwardBeside(file->name());
  const uint64_t count = file->Count();
  std::vector<uint8_t> bytes(count * kRecord);
  if (!bytes.empty()) file->file().ReadAt(0, bytes);
  const std::vector<uint8_t> before = bytes;
  const size_t live = SortAccountsInPlace(bytes);
  const std::span<const uint8_t> sorted(bytes.data(), live * kRecord);
  // In order already and nothing to remove (a partial record at the end
  // goes with a real sort only): nothing to write.
  if (live == count && file->file().Size() == bytes.size() && std::equal(sorted.begin(), sorted.end(), before.begin()))
    return outcome;
  host::CopyBackWriter copy(file->file(), kRecord, count);
  copy.Add(sorted);
  copy.Commit();
  host::FinishCopyBack(file->file(), kRecord);
  return outcome;
}

}  // namespace setup
