#pragma once
// Shutdown: when the caller quits from the main menu.

namespace door {

class Door;

// Shutdown: the caller's account and EXITINFO.BBS written back and closed,
// the bank book closed, the goodbye screen and its 1400 ms pause, the local
// screen cleared, the "exited" log line and the log closed. Returns the exit
// code, 0.
int Shutdown(Door& door);

}  // namespace door
