#include "setup/account_sort.h"

#include <algorithm>
#include <string>

#include "host/file.h"
#include "records/user_account.h"
#include "setup/account_order.h"
#include "setup/file_rewrite.h"

namespace setup {

using records::UserAccount;

namespace {

struct SortKey {
  std::string surname;
  std::string first_name;
  size_t index;
};

bool KeyBefore(const SortKey& a, const SortKey& b) {
  // Capitals of CP437 bytes: compare unsigned, a prefix first.
  auto less = [](const std::string& x, const std::string& y) {
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
      return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
    });
  };
  if (a.surname != b.surname) return less(a.surname, b.surname);
  return less(a.first_name, b.first_name);
}

}  // namespace

std::vector<uint8_t> SortedAccountBytes(std::span<const uint8_t> file_bytes) {
  const size_t count = file_bytes.size() / UserAccount::kSize;
  std::vector<SortKey> keys;
  keys.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    auto record = file_bytes.subspan(i * UserAccount::kSize, UserAccount::kSize);
    UserAccount account = UserAccount::Decode(record);
    if (account.DeletedMark == records::kDeletedAccountMark) continue;
    std::string name = account.UserName.str();
    keys.push_back({SurnameKey(name), FirstNameKey(name), i});
  }
  std::stable_sort(keys.begin(), keys.end(), KeyBefore);
  std::vector<uint8_t> sorted;
  sorted.reserve(keys.size() * UserAccount::kSize);
  for (const auto& key : keys) {
    auto record = file_bytes.subspan(key.index * UserAccount::kSize, UserAccount::kSize);
    sorted.insert(sorted.end(), record.begin(), record.end());
  }
  return sorted;
}

void SortUserFile(const char* dos_path) {
  host::BinaryFile file = host::BinaryFile::Open(dos_path, host::Access::ReadWrite);
  // Held while the old file is read and the new one takes its place, so no
  // append through the lock can fall between the two.
  host::FileLock lock(file);
  std::vector<uint8_t> bytes(file.Size());
  if (!bytes.empty()) file.ReadAt(0, bytes);
  std::vector<uint8_t> sorted = SortedAccountBytes(bytes);
  RewriteFile(dos_path, sorted);
}

}  // namespace setup
