#pragma once
// MainMenu: the account screen and the command loop, the door's main loop.

namespace door {

class Door;

// MainMenu: draws the account screen and carries out one command per key
// until the caller presses Q; then it returns (the shutdown follows).
void MainMenu(Door& door);

// DrawAccountScreen: the whole account screen with its figures.
void DrawAccountScreen(Door& door);
// WriteAccountFigures: the six account figures at column 30 of rows 8 to
// 13, as number fields (deposits and withdrawals redraw them in place).
void WriteAccountFigures(Door& door);
// WriteSessionFigures: minutes and kbytes left at column 64 of rows 6 and 9.
void WriteSessionFigures(Door& door);
// WritePromptLine: row 22's "Make A Transaction [clock] [date] : ", after
// which the cursor position is saved.
void WritePromptLine(Door& door);

// SysopChat: Alt-C. The chat message on row 22; with ExternalChat set, the
// chat program runs with EXITINFO.BBS written before (in the account's save)
// and reloaded after.
void SysopChat(Door& door);

}  // namespace door
