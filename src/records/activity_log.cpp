#include "records/activity_log.h"

#include <span>

#include "host/exit.h"
#include "host/path.h"
#include "records/identity.h"
#include "records/text.h"

namespace records {

namespace {
constexpr std::string_view kLineEnd = "\r\n";

// Shown: the text with every control byte (below 32, and 127) as a blank.
// Names and amounts come from outside (a caller's name from EXITINFO.BBS);
// a CR LF in one must never end our line and start a forged one.
std::string Shown(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = ' ';
  }
  return shown;
}
}  // namespace

std::string LogLineStart(const host::DateTime& now) { return "> " + DayMonthText(now) + " " + ClockText(now); }

std::string LogCreationHeader(const host::DateTime& now) {
  std::string header = std::string(ProgramName) + " v" + std::string(VersionText) + " Logfile created on " +
                       DayMonthText(now) + " at " + ClockText(now);
  header += kLineEnd;
  header += std::string(79, '\xCD');
  header += kLineEnd;
  header += kLineEnd;
  return header;
}

std::string RunStartPiece(const host::DateTime& now) {
  return LogLineStart(now) + " - " + std::string(ProgramName) + " v" + std::string(VersionText) + " Executed ";
}

std::string NodePiece(int node) { return "(Node: " + std::to_string(node) + ")"; }

std::string LogCannotCreateText(std::string_view path) {
  return DotText + " Error opening LogFile [" + std::string(path) + "] " + DotText + " ";
}

std::string LogCannotOpenText() { return DotText + " Error opening LogFile, Please Check Log Path And FileName " + DotText + " "; }

ActivityLog::~ActivityLog() {
  if (!file_.is_open() || !has_half_line_) return;
  try {
    EndHalfLine();
  } catch (const host::ProgramExit&) {
    // Already ending; a failing last write has nowhere to be reported.
  }
}

ActivityLog::OpenResult ActivityLog::Open(std::string_view path, const host::DateTime& now) {
  Close();
  if (!host::FileExists(path)) {
    bool created = false;
    auto made = host::BinaryFile::TryOpenOrCreate(path, &created);
    if (!made) return OpenResult::kCannotCreate;
    if (!WriteHeaderWhenEmpty(*made, now).Ok()) {
      // A log without its header (a full disk) would never get one from a
      // later run: the file this run created goes again.
      made->Close();
      if (created) (void)host::RemoveFile(path);
      return OpenResult::kCannotCreate;
    }
  }
  auto opened = host::BinaryFile::TryOpen(path, host::Access::ReadWrite);
  if (!opened) return OpenResult::kCannotOpen;
  file_ = std::move(*opened);
  return OpenResult::kOpened;
}

host::FileResult ActivityLog::WriteHeaderWhenEmpty(host::BinaryFile& file, const host::DateTime& now) {
  // Under the lock, so that two nodes creating it at once write one header.
  host::FileLock lock(file);
  if (file.Size() != 0) return host::FileResult::Done();
  const std::string header = LogCreationHeader(now);
  return file.TryWriteAt(0, std::span(reinterpret_cast<const uint8_t*>(header.data()), header.size()));
}

void ActivityLog::Append(std::string_view bytes) {
  host::FileLock lock(file_);
  file_.WriteAt(file_.Size(), std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void ActivityLog::WriteLine(std::string_view text) {
  std::string line = std::move(half_line_);
  half_line_.clear();
  has_half_line_ = false;
  line += Shown(text);
  line += kLineEnd;
  Append(line);
}

void ActivityLog::WriteEvent(const host::DateTime& now, std::string_view rest) {
  WriteLine(LogLineStart(now) + std::string(rest));
}

void ActivityLog::WritePiece(std::string_view text) {
  half_line_ += Shown(text);
  has_half_line_ = true;
}

void ActivityLog::EndHalfLine() {
  if (has_half_line_) WriteLine("");
}

void ActivityLog::Close() {
  if (!file_.is_open()) return;
  EndHalfLine();
  file_.Close();
}

}  // namespace records
