#include "msgbase/msg_directory_area.h"

#include <algorithm>
#include <array>

#include <cerrno>
#include <optional>
#include <unordered_map>
#include <vector>

#include "host/file.h"
#include "host/launch.h"
#include "host/path.h"

namespace msgbase {

namespace {

constexpr size_t kDateOffset = 144;
constexpr size_t kTimeOffset = 155;
constexpr size_t kWrittenStampOffset = 176;
constexpr size_t kStoredStampOffset = 180;
constexpr size_t kAttributeOffset = 186;

// Highest message number; numbers are 16-bit.
constexpr uint32_t kMaxMessageNumber = 65535;

// A small number from a text after dropping blanks around it; 0 when it is
// not a decimal number.
int SmallNumber(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty() || s.size() > 4) return 0;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Characters from..from+count of a text, blanks where the text is short.
std::string Chars(std::string_view s, size_t from, size_t count) {
  std::string out(count, ' ');
  for (size_t i = 0; i < count && from + i < s.size(); ++i) out[i] = s[from + i];
  return out;
}

}  // namespace

uint32_t MessageNumberOf(std::string_view file_name) {
  size_t dot = file_name.find('.');
  std::string_view stem = file_name.substr(0, dot);
  if (stem.empty() || stem.size() > 10) return 0;
  uint64_t v = 0;
  for (char c : stem) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v <= kMaxMessageNumber ? static_cast<uint32_t>(v) : 0;
}

std::string DateTextHeader(std::string_view t) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int month = SmallNumber(Chars(t, 0, 2));
  std::string name = (month >= 1 && month <= 12) ? kMonths[month - 1] : "???";
  return Chars(t, 3, 2) + " " + name + " " + Chars(t, 6, 2) + "  ";
}

std::string TimeTextHeader(std::string_view t) {
  std::string s(t.substr(0, 8));
  s += ":00";
  return s.substr(0, 8);
}

uint32_t WrittenStamp(std::string_view date8, std::string_view time5) {
  host::DateTime dt;
  int year = SmallNumber(Chars(date8, 6, 2));
  dt.year = year < 80 ? 2000 + year : 1900 + year;
  dt.month = SmallNumber(Chars(date8, 0, 2));
  dt.day = SmallNumber(Chars(date8, 3, 2));
  dt.hour = SmallNumber(Chars(time5, 0, 2));
  dt.minute = SmallNumber(Chars(time5, 3, 2));
  dt.second = 0;
  return (static_cast<uint32_t>(host::PackDosDate(dt)) << 16) | host::PackDosTime(dt);
}

MsgDirectoryArea::MsgDirectoryArea(host::Clock& clock) : clock_(clock) { BeginNewMessage(); }

void MsgDirectoryArea::SetAreaPath(std::string_view path) {
  path_ = host::AppendSeparator(path.substr(0, kMsgAreaPathLimit));
}

void MsgDirectoryArea::BeginNewMessage() {
  image_.fill(0);
  position_ = kMsgHeaderSize;
  dest_.zone = dest_.point = 0;
  orig_.zone = orig_.point = 0;
}

void MsgDirectoryArea::AppendChar(uint8_t c) {
  // Header and text together hold at most the image; the rest is dropped.
  if (position_ < kMsgImageSize) image_[position_++] = c;
}

void MsgDirectoryArea::AppendLine(std::string_view text) {
  for (char c : text) AppendChar(static_cast<uint8_t>(c));
  AppendChar(13);
}

void MsgDirectoryArea::SetField(size_t offset, size_t size, std::string_view text) {
  std::fill_n(image_.begin() + static_cast<std::ptrdiff_t>(offset), size, 0);
  size_t n = std::min(text.size(), size - 1);
  std::copy_n(reinterpret_cast<const uint8_t*>(text.data()), n, image_.begin() + static_cast<std::ptrdiff_t>(offset));
}

void MsgDirectoryArea::SetWord(size_t offset, uint16_t v) {
  image_[offset] = static_cast<uint8_t>(v);
  image_[offset + 1] = static_cast<uint8_t>(v >> 8);
}

void MsgDirectoryArea::SetStamp(size_t offset, uint32_t stamp) {
  // Unlike every other number of the header: most significant byte first.
  image_[offset] = static_cast<uint8_t>(stamp >> 24);
  image_[offset + 1] = static_cast<uint8_t>(stamp >> 16);
  image_[offset + 2] = static_cast<uint8_t>(stamp >> 8);
  image_[offset + 3] = static_cast<uint8_t>(stamp);
}

void MsgDirectoryArea::SetAttribute(uint16_t bit, bool on) {
  uint16_t v = static_cast<uint16_t>(image_[kAttributeOffset] | (image_[kAttributeOffset + 1] << 8));
  v = on ? static_cast<uint16_t>(v | bit) : static_cast<uint16_t>(v & ~bit);
  SetWord(kAttributeOffset, v);
}

void MsgDirectoryArea::AppendIntlLine() {
  // The kludge must start a line of its own.
  if (position_ > kMsgHeaderSize && image_[position_ - 1] != 13) AppendChar(13);
  AppendLine("\x01INTL " + AddressText(dest_) + " " + AddressText(orig_));
}

void MsgDirectoryArea::SetDestAddress(const NetAddress& a) {
  dest_ = a;
  SetWord(174, a.net);
  SetWord(166, a.node);
  if (orig_.zone != 0) AppendIntlLine();
}

void MsgDirectoryArea::SetOrigAddress(const NetAddress& a) {
  orig_ = a;
  SetWord(172, a.net);
  SetWord(168, a.node);
  if (dest_.zone != 0) AppendIntlLine();
}

void MsgDirectoryArea::SetDateText(std::string_view t) {
  date_text_ = std::string(t.substr(0, 8));
  std::string field = DateTextHeader(t);
  std::copy(field.begin(), field.end(), image_.begin() + kDateOffset);
}

void MsgDirectoryArea::SetTimeText(std::string_view t) {
  time_text_ = std::string(t.substr(0, 5));
  std::string field = TimeTextHeader(t);
  std::fill_n(image_.begin() + kTimeOffset, 9, 0);
  std::copy(field.begin(), field.end(), image_.begin() + kTimeOffset);
}

namespace {

uint32_t HighestNumberIn(const std::string& area_path) {
  // Only the largest is wanted: one pass over the names, no stat, no sort.
  uint32_t highest = 1;
  host::ForEachEntryName(area_path, [&highest](std::string_view name) {
    if (host::WildcardMatch("*.MSG", name)) highest = std::max(highest, MessageNumberOf(name));
  });
  return highest;
}

}  // namespace

uint32_t MsgDirectoryArea::GetHighestNumber() const { return HighestNumberIn(path_); }

namespace {

// The highest number of each area directory as this run knows it: looked up
// once, then raised by every message the run writes, so a run that posts
// many messages reads the directory once. A number another writer took
// meanwhile is found by the exclusive create, which then steps on.
struct RunNumbers {
  bool kept = false;
  std::unordered_map<std::string, uint32_t> highest;
};

RunNumbers& Numbers() {
  static RunNumbers numbers;
  return numbers;
}

// A message written whole and waiting for its number: its temporary copy,
// held open (and locked) until it is linked.
struct StagedMessage {
  host::BinaryFile copy;
  std::string area_path;
};

struct Staging {
  bool on = false;
  uint64_t written = 0;  // temporaries made, for their names
  std::vector<StagedMessage> waiting;
};

Staging& Staged() {
  static Staging staging;
  return staging;
}

// WriteCopy: the image and its closing zero written whole to a new
// temporary copy, synced when asked; the copy, open and locked, or nothing
// with *error set (and no copy left).
std::optional<host::BinaryFile> WriteCopy(const std::string& temporary, std::span<const uint8_t> image, bool sync,
                                          int* error) {
  std::optional<host::BinaryFile> copy = host::BinaryFile::TryCreateHeldAt(temporary, error);
  if (!copy) return std::nullopt;
  const std::array<uint8_t, 1> zero{0};
  host::FileResult written = copy->TryWriteAt(0, image);
  if (written.Ok()) written = copy->TryWriteAt(image.size(), zero);
  if (written.Ok() && sync) written = copy->TrySync();
  if (written.Ok()) return copy;
  *error = written.ErrorNumber();
  copy->Close();
  (void)host::RemoveFileAt(temporary);
  return std::nullopt;
}

// LinkCopy: the copy linked to the next free number of its directory and
// its temporary name removed; the number, or 0 with *error set. A link
// never replaces a file: another writer may take the same number at the
// same moment, and the next free number is taken instead. The numbers are
// above the highest of every spelling, so they are used as they stand.
uint32_t LinkCopy(const host::BinaryFile& copy, const std::string& area_path, uint32_t highest, int* error) {
  const std::string& temporary = copy.name();
  *error = ENOSPC;
  uint32_t number = 0;
  for (uint32_t n = highest + 1; n <= kMaxMessageNumber; ++n) {
    const host::FileResult linked = host::LinkNoReplace(temporary, host::PathInDirectory(area_path, std::to_string(n) + ".msg"));
    if (linked.IsTargetExists()) continue;
    *error = linked.ErrorNumber();
    if (linked.Ok()) number = n;
    break;
  }
  (void)host::RemoveFileAt(temporary);
  return number;
}

// HighestNumber: as the run knows it, or looked up.
uint32_t HighestNumber(const std::string& area_path) {
  RunNumbers& numbers = Numbers();
  if (auto known = numbers.highest.find(area_path); numbers.kept && known != numbers.highest.end())
    return known->second;
  return HighestNumberIn(area_path);
}

void NoteNumber(const std::string& area_path, uint32_t n) {
  if (Numbers().kept) Numbers().highest[area_path] = n;
}

}  // namespace

void KeepHighestNumbersForTheRun() { Numbers().kept = true; }

void StageMessages(bool on) { Staged().on = on; }

std::vector<uint16_t> LinkStagedMessages() {
  std::vector<uint16_t> results;
  Staging& staging = Staged();
  for (StagedMessage& m : staging.waiting) {
    int error = 0;
    const uint32_t n = LinkCopy(m.copy, m.area_path, HighestNumber(m.area_path), &error);
    m.copy.Close();
    if (n != 0) NoteNumber(m.area_path, n);
    results.push_back(static_cast<uint16_t>(n != 0 ? 0 : error));
  }
  staging.waiting.clear();
  return results;
}

uint16_t MsgDirectoryArea::SaveNewMessage() {
  host::DateTime now = clock_.Now();
  SetStamp(kStoredStampOffset, (static_cast<uint32_t>(host::PackDosDate(now)) << 16) | host::PackDosTime(now));
  SetStamp(kWrittenStampOffset, WrittenStamp(date_text_, time_text_));

  // The message is written whole under a temporary name and then linked to
  // its number, so that a mailer never finds part of one and a program
  // stopped on the way leaves no empty message. The temporary name is this
  // process's own, used as it stands, without a search.
  const std::span<const uint8_t> image(image_.data(), position_);
  Staging& staging = Staged();
  if (staging.on) {
    // Staged: the copy waits, unsynced, for LinkStagedMessages after the
    // caller's sync.
    const std::string temporary =
        host::PathInDirectory(path_, TemporaryMessageName(host::ProcessId(), static_cast<long>(++staging.written)));
    int error = 0;
    std::optional<host::BinaryFile> copy = WriteCopy(temporary, image, false, &error);
    if (!copy) return static_cast<uint16_t>(error);
    staging.waiting.push_back(StagedMessage{std::move(*copy), path_});
    current_number_ = 0;
    return 0;
  }
  const std::string temporary = host::PathInDirectory(path_, TemporaryMessageName(host::ProcessId()));
  int error = 0;
  std::optional<host::BinaryFile> copy = WriteCopy(temporary, image, true, &error);
  if (!copy) return static_cast<uint16_t>(error);
  const uint32_t n = LinkCopy(*copy, path_, HighestNumber(path_), &error);
  copy->Close();
  if (n == 0) return static_cast<uint16_t>(error);
  // The new name reaches the disk before the caller notes the message as
  // posted: after a power cut a message said to be there must be. A
  // directory that cannot be synced leaves the message where it is: it has
  // been written whole, and only a power cut could still lose it.
  (void)host::SyncDirectoryOf(host::PathInDirectory(path_, std::to_string(n) + ".msg"));
  current_number_ = n;
  NoteNumber(path_, n);
  return 0;
}

}  // namespace msgbase

namespace msgbase {

std::string TemporaryMessageName(long pid) { return ".tolvane-" + std::to_string(pid) + ".tmp"; }

std::string TemporaryMessageName(long pid, long sequence) {
  return ".tolvane-" + std::to_string(pid) + "-" + std::to_string(sequence) + ".tmp";
}

void RemoveAbandonedMessages(std::string_view dos_dir) {
  const std::string dir = host::AppendSeparator(dos_dir);
  for (const std::string& name : host::ListMatching(dir, ".tolvane-*.tmp")) {
    // Only a copy whose writer has gone can be locked.
    (void)host::RemoveIfAbandoned(host::HostPath(dir + name));
  }
}

bool HasMessageWithSubject(std::string_view dos_dir, std::string_view subject) {
  constexpr size_t kSubjectOffset = 72;
  constexpr size_t kSubjectSize = 72;
  const std::string wanted(subject.substr(0, kSubjectSize - 1));
  const std::string dir = host::AppendSeparator(dos_dir);
  for (const std::string& name : host::ListMatching(dir, "*.MSG")) {
    auto file = host::BinaryFile::TryOpen(dir + name, host::Access::ReadOnly);
    if (!file || file->Size() < kSubjectOffset + kSubjectSize) continue;
    std::array<uint8_t, kSubjectSize> field{};
    file->ReadAt(kSubjectOffset, field);
    const auto end = std::find(field.begin(), field.end(), 0);
    if (std::string(field.begin(), end) == wanted) return true;
  }
  return false;
}

}  // namespace msgbase
