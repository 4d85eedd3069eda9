#include "records/user_file.h"

#include "records/bank_unit.h"
#include "records/text.h"

namespace records {

host::RecordFile OpenUserFile(std::string_view path) {
  return host::RecordFile::Open(path, UserAccount::kSize, host::Access::ReadWrite);
}

namespace {

// UserName's length byte and characters in the record (see user_account.h).
constexpr size_t kUserNameOffset = 81;

// NameIs: the record's UserName equals a name in capitals, a to z folded,
// read from the bytes: a search of a big file decodes only the match.
bool NameIs(std::span<const uint8_t> record, std::string_view capitals) {
  const size_t length = record[kUserNameOffset];
  if (length != capitals.size()) return false;
  for (size_t i = 0; i < length; ++i) {
    uint8_t c = record[kUserNameOffset + 1 + i];
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
    if (c != static_cast<uint8_t>(capitals[i])) return false;
  }
  return true;
}

// NameHashOf: the name hash of the record's UserName, read from the bytes.
uint32_t NameHashOf(std::span<const uint8_t> record) {
  const size_t length = record[kUserNameOffset];
  return UserNameHash(std::string_view(reinterpret_cast<const char*>(record.data() + kUserNameOffset + 1), length));
}

}  // namespace

std::optional<NumberedAccount> FindNameHashHolder(const host::RecordFile& file, std::string_view caller_name) {
  const std::string wanted = Capitals(caller_name);
  const uint32_t hash = NameHash(wanted);
  RecordCursor cursor(file);
  while (auto bytes = cursor.Next()) {
    if (NameHashOf(*bytes) != hash || NameIs(*bytes, wanted)) continue;
    return NumberedAccount{cursor.index(), UserAccount::Decode(*bytes)};
  }
  return std::nullopt;
}

std::optional<NumberedAccount> FindAccount(const host::RecordFile& file, std::string_view caller_name) {
  const std::string wanted = Capitals(caller_name);
  RecordCursor cursor(file);
  while (auto bytes = cursor.Next()) {
    if (!NameIs(*bytes, wanted)) continue;
    return NumberedAccount{cursor.index(), UserAccount::Decode(*bytes)};
  }
  return std::nullopt;
}

AccountNameIndex IndexAccountNames(const host::RecordFile& file) {
  AccountNameIndex index;
  RecordCursor cursor(file);
  while (auto bytes = cursor.Next()) {
    // The length byte can say no more than the 255 characters the name holds.
    const size_t length = (*bytes)[kUserNameOffset];
    std::string name(reinterpret_cast<const char*>(bytes->data() + kUserNameOffset + 1), length);
    index.emplace(Capitals(name), cursor.index());
  }
  return index;
}

std::optional<NumberedAccount> AccountAt(const host::RecordFile& file, uint64_t index, std::string_view capitals) {
  if (index >= file.Count()) return std::nullopt;
  UserAccount::Bytes bytes{};
  file.Read(index, bytes);
  if (!NameIs(bytes, capitals)) return std::nullopt;
  return NumberedAccount{index, UserAccount::Decode(bytes)};
}

AccountSearch::AccountSearch(const host::RecordFile& file, std::string_view typed, Skip skip)
    : cursor_(file), typed_(Capitals(typed)), skip_(std::move(skip)) {}

std::optional<NumberedAccount> AccountSearch::NextMatch() {
  while (auto bytes = cursor_.Next()) {
    UserAccount account = UserAccount::Decode(*bytes);
    if (Capitals(account.UserName.str()).find(typed_) == std::string::npos) continue;
    if (skip_ && skip_(cursor_.index(), account)) continue;
    return NumberedAccount{cursor_.index(), account};
  }
  return std::nullopt;
}

UserAccount ReadAccount(const host::RecordFile& file, uint64_t index) {
  UserAccount::Bytes bytes{};
  file.Read(index, bytes);
  return UserAccount::Decode(bytes);
}

void WriteAccount(host::RecordFile& file, uint64_t index, const UserAccount& account) {
  auto bytes = account.Encode();
  const BankUnit held(file);
  file.Write(index, bytes);
}

uint64_t AppendAccount(host::RecordFile& file, const UserAccount& account) {
  auto bytes = account.Encode();
  return file.Append(bytes);
}

UserAccount UpdateAccount(host::RecordFile& file, uint64_t index, const std::function<void(UserAccount&)>& change) {
  // A unit left half done by a crash lands first, so this change is made
  // to the record as it now stands.
  const BankUnit held(file);
  UserAccount account = ReadAccount(file, index);
  change(account);
  file.Write(index, account.Encode());
  return account;
}

}  // namespace records
