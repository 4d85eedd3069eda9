/*
 * Ranks account names for sorting: each name is split at its first blank into two capitalised
 * keys, and the first-name keys are compared only when the surname keys tie.
 */
#include "setup/account_order.h"

#include "records/text.h"

namespace setup {

// For "Anna van Dyk" the blank is at 4, so this gives "VAN DYK" and FirstNameKey "ANNA"; a name
// ending in its only blank gives an empty surname.
std::string SurnameKey(std::string_view name) {
  size_t blank = name.find(' ');
  return records::Capitals(blank == std::string_view::npos ? name : name.substr(blank + 1));
}

std::string FirstNameKey(std::string_view name) {
  size_t blank = name.find(' ');
  return records::Capitals(blank == std::string_view::npos ? name : name.substr(0, blank));
}

namespace {

// By character code: the names are CP437, so bytes compare unsigned.
int CompareBytes(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

bool AccountNameBefore(std::string_view a, std::string_view b) {
  int c = CompareBytes(SurnameKey(a), SurnameKey(b));
  if (c != 0) return c < 0;
  return CompareBytes(FirstNameKey(a), FirstNameKey(b)) < 0;
}

}  // namespace setup
