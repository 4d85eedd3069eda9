#pragma once
// InterBbsTransfer: the transfer screen's branch to a user of another board,
// taken when the caller answers B to the board question (asked only when the
// network list "Farlink.Cfg" exists).

namespace door {

class Door;

// InterBbsTransfer: runs on the transfer screen below its balance line; the
// cursor position saved at the start of that line is the line its questions
// use (RestoreCursor). On return the transfer screen finishes: it writes the
// caller's account through the one write-back path (so an amount taken here
// reaches the file at once) and looks up the caller's limits again.
//
// PLACEHOLDER: the interBBS branch is not written yet; it does nothing and
// returns, so B leaves the screen without a change.
void InterBbsTransfer(Door& door);

}  // namespace door
