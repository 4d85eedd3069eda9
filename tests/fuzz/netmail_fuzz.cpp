// The netmail directory: its numbering over any names a directory may hold,
// and a *.MSG message written with any fields and text, read back here from
// the FTS-0001 layout. The next number is one above the highest "N.MSG" of
// any spelling, no file in the directory changes, and the message holds
// exactly the fields it was given (cut to their lengths) and its text lines
// after the INTL kludge, ended by a zero.
//
// Input: lines separated by LF: from, to, subject, date, time, then the
// names already in the directory separated by "|", then the text lines.

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "host/clock.h"
#include "msgbase/msg_directory_area.h"
#include "fuzz_check.h"
#include "scratch_dir.h"

namespace {

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool EndsWithMsg(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return ext == ".MSG";
}

std::string Field(const std::string& text, size_t size) {
  std::string field = text.substr(0, size - 1);
  field.resize(size, '\0');
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines = Split(fuzzing::Text(data, size), '\n');
  if (lines.size() < 6) return 0;
  static fuzzing::ScratchDir dir;
  dir.Empty();

  std::set<std::string> existing;
  uint32_t highest = 1;
  for (const std::string& name : Split(lines[5], '|')) {
    if (name.empty() || name == "." || name == ".." || name.size() > 200 ||
        name.find_first_of(std::string("/\0", 2)) != std::string::npos || existing.count(name))
      continue;
    fuzzing::WriteFile(dir / name, {});
    existing.insert(name);
    if (EndsWithMsg(name)) highest = std::max(highest, msgbase::MessageNumberOf(name));
  }

  host::FakeClock clock({2026, 1, 5, 10, 30, 0});
  msgbase::MsgDirectoryArea area(clock);
  area.SetAreaPath(dir.path());
  FUZZ_CHECK(area.GetHighestNumber() == highest);

  area.BeginNewMessage();
  area.SetFromName(lines[0]);
  area.SetToName(lines[1]);
  area.SetSubject(lines[2]);
  area.SetDateText(lines[3]);
  area.SetTimeText(lines[4]);
  area.SetDestAddress({2, 250, 20, 0});
  area.SetOrigAddress({2, 250, 10, 0});
  area.SetFileAttachedFlag(true);
  std::string text = "\x01INTL 2:250/20 2:250/10\r";
  for (size_t i = 6; i < lines.size(); ++i) {
    area.AppendLine(lines[i]);
    text += lines[i] + "\r";
  }
  const uint16_t result = area.SaveNewMessage();

  for (const std::string& name : existing) {
    struct stat st {};
    FUZZ_CHECK(::stat((dir / name).c_str(), &st) == 0 && st.st_size == 0);
  }
  if (highest == 65535) {
    FUZZ_CHECK(result != 0);
    return 0;
  }
  FUZZ_CHECK(result == 0 && area.current_number() == highest + 1);
  const std::string message = fuzzing::ReadFile(dir / (std::to_string(highest + 1) + ".msg"));
  text.resize(std::min(text.size(), msgbase::kMsgImageSize - msgbase::kMsgHeaderSize));
  FUZZ_CHECK(message.size() == msgbase::kMsgHeaderSize + text.size() + 1);
  FUZZ_CHECK(message.substr(0, 36) == Field(lines[0], 36));
  FUZZ_CHECK(message.substr(36, 36) == Field(lines[1], 36));
  FUZZ_CHECK(message.substr(72, 72) == Field(lines[2], 72));
  FUZZ_CHECK(message.substr(144, 11) == msgbase::DateTextHeader(lines[3]));
  FUZZ_CHECK(message.substr(155, 9) == Field(msgbase::TimeTextHeader(lines[4]), 9));
  auto word = [&](size_t at) { return static_cast<uint8_t>(message[at]) | static_cast<uint8_t>(message[at + 1]) << 8; };
  FUZZ_CHECK(word(166) == 20 && word(168) == 10 && word(172) == 250 && word(174) == 250);
  FUZZ_CHECK(word(186) == msgbase::kAttrFileAttached);
  FUZZ_CHECK(message.substr(msgbase::kMsgHeaderSize, text.size()) == text);
  FUZZ_CHECK(message.back() == '\0');
  return 0;
}
