#pragma once
// Session accounting: the BBS session's minutes and kbytes left, kept in
// step with EXITINFO.BBS, the minute tick, the local status line on row 25
// and the sysop's keys that adjust the session.

#include "doorkit/key.h"

namespace door {

class Door;

// ChangeSessionTime: delta minutes for the session. SessionTimeLeft and
// ExitTimeLeft change by it, ExitMinutesUsed by the opposite; then the time
// figure of the status line is refreshed. The figures never pass 0 or 65535
// (ExitMinutesUsed stays within 16-bit signed); returns the change made.
int ChangeSessionTime(Door& door, int delta);
// ChangeSessionKbytes: the same for SessionKbytesLeft, ExitKbytesLeft and
// ExitKbytesToday.
int ChangeSessionKbytes(Door& door, int delta);

// DrawStatusLine: the local status line on row 25 (local screen only), then
// the local window back to rows 1 to 23 with the cursor at the top left.
void DrawStatusLine(Door& door);
// RefreshTimeFigure / RefreshKbyteFigure: rewrite only that figure.
void RefreshTimeFigure(Door& door);
void RefreshKbyteFigure(Door& door);

// MinuteTick: run at every step of the wait spinner and while an input
// field waits. The carrier check; then the first tick of a run charges one
// minute at once, and every later one the whole minutes of the clock's own
// time passed since the time charged up to, the rest carried to the next
// tick: a long silence costs every minute of it, and midnight or a change
// of daylight saving time changes nothing. A clock set back charges nothing
// and is taken as the new time charged up to. A session that reaches 0 (or
// stands at 0 already) ends with "Time Expired.".
void MinuteTick(Door& door);

// TimeExpired: "Time Expired." in yellow at the given position, 2000 ms,
// the screen cleared, the caller's account and EXITINFO.BBS written back,
// and the run ends with exit code 0. No log line.
[[noreturn]] void TimeExpired(Door& door, int column, int row);

// HandleSysopKey: Up, Down, PgUp and PgDn from the local keyboard adjust the
// session by one minute or one kbyte. Returns true when the key was one of
// them. Keys from the caller are never sysop keys.
bool HandleSysopKey(Door& door, const doorkit::Key& key);

// WriteExitInformation: the 2363 bytes back at offset 0 of EXITINFO.BBS.
void WriteExitInformation(Door& door);
// CloseExitInformation: closes the file (after a write-back).
void CloseExitInformation(Door& door);
// OpenExitInformation: opens EXITINFO.BBS in the drop-file directory, keeps
// it open, reads its first 2363 bytes and loads SessionTimeLeft and
// SessionKbytesLeft from it.
void OpenExitInformation(Door& door);

}  // namespace door
