/*
 * Keeps one in-memory view of the home directory, keyed by names in capitals, so lookups ignore
 * letter case. List fills it and sets the directory path that Path and Free build on, so it has to
 * run first. Free trusts a taken name from memory but checks a free one on disk, and feeds what it
 * finds there back into the map.
 */
#include "interbbs/home_names.h"

#include <algorithm>

#include "host/path.h"
#include "records/journal.h"
#include "records/text.h"

namespace interbbs {

void HomeNames::List() {
  dir_ = host::CurrentDirectory();
  if (dir_.empty() || dir_.back() != '/') dir_ += '/';
  // Every entry, directories too: a name taken by anything is not free.
  host::ForEachName("", [this](std::string_view name) { TakenNow(std::string(name)); });
  journal_path_ = dir_ + std::string(records::JournalFileName);
}

bool HomeNames::Taken(const std::string& name) const { return names_.count(records::Capitals(name)) != 0; }

// When the same name comes twice in different letter case, emplace keeps the first spelling, and
// Path goes on returning that one.
void HomeNames::TakenNow(const std::string& name) { names_.emplace(records::Capitals(name), name); }

std::string HomeNames::Path(std::string_view name) const {
  auto known = names_.find(records::Capitals(name));
  return dir_ + (known == names_.end() ? std::string(name) : known->second);
}

// The name returned is not reserved: the caller must report it through TakenNow once it is used.
std::optional<std::string> HomeNames::Free(const std::string& stem, const std::string& extension) {
  const auto free = [this](const std::string& name) {
    if (Taken(name)) return false;
    if (!host::ExistsAt(dir_ + name)) return true;
    TakenNow(name);
    return false;
  };
  if (free(stem + extension)) return stem + extension;
  uint32_t start = 0;
  // The five-digit limit keeps stoul in range. Stem "123" starts the search at 124; "65535" gives
  // 65536, which wraps to 0 below.
  if (!stem.empty() && stem.size() <= 5 && std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }))
    start = static_cast<uint32_t>(std::stoul(stem)) + 1;
  uint32_t& resume = next_free_.try_emplace(stem + extension, start % kPacketNames).first->second;
  for (uint32_t i = 0; i < kPacketNames; ++i) {
    const uint32_t number = (resume + i) % kPacketNames;
    const std::string name = std::to_string(number) + extension;
    if (!free(name)) continue;
    resume = (number + 1) % kPacketNames;
    return name;
  }
  return std::nullopt;
}

}  // namespace interbbs
