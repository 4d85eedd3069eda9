/*
 * Keeps the minutes and kbytes left of a session in door.state and in the in-memory exit record,
 * changing both together and redrawing the figure on the local status line. OpenExitInformation
 * has to run first, since it opens the file and loads both figures from it. After that the minute
 * tick and the sysop's keys go through the same two change functions. The record reaches the disk
 * through WriteExitInformation, which needs the file still open, so closing comes last.
 */
#include "door/session_accounting.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "door/account_write_back.h"
#include "door/door.h"
#include "door/rules/minute_rules.h"
#include "door/screens/conventions.h"
#include "host/exit.h"
#include "screen/text_screen.h"

namespace door {

namespace {

constexpr int kBlue = 1;
constexpr int kBlack = 0;
constexpr int kLightBlue = 9;
constexpr int kLightCyan = 11;
constexpr int kYellow = 14;
constexpr int kWhite = 15;
constexpr uint8_t kSeparator = 179;  // "│"

// Five digits fill columns 65 to 69 and 74 to 78, just short of the separator at 70 and within the
// 79 columns DrawStatusLine fills.
constexpr int kKbyteFigureColumn = 65;
constexpr int kTimeFigureColumn = 74;

const char kExitInfoName[] = "ExitInfo.BBS";

// Zero padding gives a fixed width, so 42 becomes "00042" and covers every digit of an older,
// longer figure.
std::string FiveDigits(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%05u", static_cast<unsigned>(value));
  return text;
}

uint8_t OnBlue(int foreground) { return screen::Attribute(foreground, kBlue); }

void PutSeparator(Door& door, int column) {
  door.io.PutLocal(doorkit::kStatusRow, column, std::string(1, static_cast<char>(kSeparator)), OnBlue(kBlack));
}

}  // namespace

// The used minutes move by the change really made, not by delta: with 10 left and a delta of -15,
// next is 0, used rises by 10 and -10 is returned.
int ChangeSessionTime(Door& door, int delta) {
  int now = door.state.SessionTimeLeft;
  int next = std::clamp(now + delta, 0, 65535);
  int used = std::clamp(int{door.exit_info.ExitMinutesUsed()} - (next - now), -32768, 32767);
  door.state.SessionTimeLeft = static_cast<uint16_t>(next);
  door.exit_info.SetExitTimeLeft(static_cast<uint16_t>(next));
  door.exit_info.SetExitMinutesUsed(static_cast<int16_t>(used));
  RefreshTimeFigure(door);
  return next - now;
}

int ChangeSessionKbytes(Door& door, int delta) {
  int now = door.state.SessionKbytesLeft;
  int next = std::clamp(now + delta, 0, 65535);
  door.state.SessionKbytesLeft = static_cast<uint16_t>(next);
  door.exit_info.SetExitKbytesLeft(static_cast<uint16_t>(next));
  // Worked out in 64 bits because the count is a 32-bit figure that the subtraction could carry
  // past its range before the clamp.
  int64_t today = int64_t{door.exit_info.ExitKbytesToday()} - (next - now);
  door.exit_info.SetExitKbytesToday(static_cast<int32_t>(std::clamp<int64_t>(today, INT32_MIN, INT32_MAX)));
  RefreshKbyteFigure(door);
  return next - now;
}

void DrawStatusLine(Door& door) {
  doorkit::DoorIo& io = door.io;
  const int row = doorkit::kStatusRow;
  // The window is widened to take in the status row, and set back at the end so that later text
  // stays off it.
  io.SetLocalWindow(1, screen::kRows);
  io.FillLocal(row, 1, 79, ' ', OnBlue(kWhite));
  io.PutLocal(row, 1, " " + door.state.CallerName, OnBlue(kLightCyan));
  PutSeparator(door, 35);
  io.PutLocal(row, 36, "Alt-C=Chat", OnBlue(kLightBlue));
  PutSeparator(door, 46);
  std::string speed = io.local_session() ? "Local" : door.state.ConnectionSpeed;
  io.PutLocal(row, 47, speed, OnBlue(kLightBlue));
  PutSeparator(door, 47 + static_cast<int>(speed.size()));
  PutSeparator(door, 61);
  io.PutLocal(row, 62, "KL", OnBlue(kWhite));
  io.PutLocal(row, 64, "=", OnBlue(kLightBlue));
  io.PutLocal(row, kKbyteFigureColumn, FiveDigits(door.state.SessionKbytesLeft), OnBlue(kWhite));
  PutSeparator(door, 70);
  io.PutLocal(row, 71, "TL", OnBlue(kWhite));
  io.PutLocal(row, 73, "=", OnBlue(kLightBlue));
  io.PutLocal(row, kTimeFigureColumn, FiveDigits(door.state.SessionTimeLeft), OnBlue(kWhite));
  io.SetLocalColour(screen::Attribute(screen::ForegroundOf(io.CurrentAttribute()), kBlack));
  io.SetLocalWindow(doorkit::kWindowTop, doorkit::kWindowBottom);
}

void RefreshTimeFigure(Door& door) {
  // Callers have already changed the figures; before the layer starts only the drawing is skipped.
  if (!door.io.started()) return;
  door.io.PutLocal(doorkit::kStatusRow, kTimeFigureColumn, FiveDigits(door.state.SessionTimeLeft), OnBlue(kWhite));
}

void RefreshKbyteFigure(Door& door) {
  if (!door.io.started()) return;
  door.io.PutLocal(doorkit::kStatusRow, kKbyteFigureColumn, FiveDigits(door.state.SessionKbytesLeft),
                   OnBlue(kWhite));
}

void MinuteTick(Door& door) {
  // Taken before anything else, so that "Time Expired." appears where the cursor stood on entry.
  int column = door.io.CursorColumn();
  int row = door.io.CursorRow();
  door.io.CarrierCheck();
  const int64_t minutes = MinutesToCharge(door.state.ChargedUpToMs, door.clock.WallMs());
  if (minutes == 0) return;
  // A session already at 0 (the sysop took its last minute) ends here
  // instead of wrapping to 65535 minutes.
  if (door.state.SessionTimeLeft == 0) TimeExpired(door, column, row);
  // The cap keeps the cast within int and still empties any session. With 2 minutes left and 3 to
  // charge, the clamp stops at 0 and the session ends below.
  ChangeSessionTime(door, -static_cast<int>(std::min<int64_t>(minutes, 65535)));
  if (door.state.SessionTimeLeft == 0) TimeExpired(door, column, row);
}

void TimeExpired(Door& door, int column, int row) {
  door.io.MoveCursor(column, row);
  SetColour(door.screen, kYellow);
  door.io.Write("Time Expired.");
  door.clock.PauseMs(2000);
  door.io.ClearScreen();
  // The account, then EXITINFO.BBS in the same save.
  SaveCallerAccount(door);
  // Closed only after the save above, which still writes to this file.
  CloseExitInformation(door);
  throw host::ProgramExit(0);
}

// Down may bring the session to 0 without ending it here; the next tick that charges a minute does
// that. A key counts as handled even when the figure is already at its limit.
bool HandleSysopKey(Door& door, const doorkit::Key& key) {
  if (!key.sysop_key()) return false;
  switch (key.scan) {
    case doorkit::kScanUp:
      ChangeSessionTime(door, +1);
      return true;
    case doorkit::kScanDown:
      ChangeSessionTime(door, -1);
      return true;
    case doorkit::kScanPageUp:
      ChangeSessionKbytes(door, +1);
      return true;
    case doorkit::kScanPageDown:
      ChangeSessionKbytes(door, -1);
      return true;
    default:
      return false;
  }
}

void WriteExitInformation(Door& door) {
  const auto& raw = door.exit_info.raw();
  door.exit_file.WriteAt(0, std::span<const uint8_t>(raw.data(), raw.size()));
}

void CloseExitInformation(Door& door) { door.exit_file.Close(); }

void OpenExitInformation(Door& door) {
  door.exit_file = host::BinaryFile::Open(door.DropFilePath(kExitInfoName), host::Access::ReadWrite);
  std::array<uint8_t, kExitInfoSize> bytes;
  door.exit_file.ReadAt(0, bytes);
  door.exit_info = ExitInformation::Decode(bytes);
  // Both copies start equal here, which the change functions rely on, as they compute from
  // door.state and overwrite the record.
  door.state.SessionTimeLeft = door.exit_info.ExitTimeLeft();
  door.state.SessionKbytesLeft = door.exit_info.ExitKbytesLeft();
}

}  // namespace door
