#pragma once
// The home directory's names, listed once a run.
//
// The home is read once, at the start of INBOUND; the files this run makes
// there are added as it makes them. A name is then resolved, and a free one
// chosen, without reading the directory again for each packet. Other
// programs create their files in the home under the spelling the system
// gives them, which the exact name used here finds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace interbbs {

// Packet, receipt and .BAD names are the 8.3 digit form: 0 to 65535.
inline constexpr uint32_t kPacketNames = 65536;

class HomeNames {
 public:
  // List: the current directory's path taken and every entry of it read.
  void List();

  // Dir: the current directory's Linux path, ending in "/"; empty until
  // List.
  const std::string& Dir() const { return dir_; }
  // JournalPath: the journal's Linux path; every program makes it under
  // the system's own spelling.
  const std::string& JournalPath() const { return journal_path_; }

  bool Taken(const std::string& name) const;
  // TakenNow: a name this run made, or found taken on disk.
  void TakenNow(const std::string& name);

  // Path: the Linux path of a file of the home directory: the spelling the
  // home holds it under, or the name as given for a new one.
  std::string Path(std::string_view name) const;

  // Free: the stem and extension when no file of the home directory has
  // that name in any letter case; else the next free name of the same
  // digit form. Nothing when all 65536 are taken. The listing is a run's
  // old view: another run may have made a receipt since, so a name free in
  // it is also looked for on disk (under the user file's lock, where every
  // run makes its receipts, so the answer holds until this unit is made).
  // The search for a stem goes on where its last one stopped: files of one
  // identifier that arrive again and again cost a step each, not a walk
  // over every name taken before.
  std::optional<std::string> Free(const std::string& stem, const std::string& extension);

 private:
  std::string dir_;
  std::string journal_path_;
  std::unordered_map<std::string, std::string> names_;  // in capitals -> as the home spells it
  std::unordered_map<std::string, uint32_t> next_free_;  // stem and extension -> where Free goes on
};

}  // namespace interbbs
