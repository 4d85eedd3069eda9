#pragma once
// InterBbsTransfer: the transfer screen's branch to a user of another board,
// taken when the caller answers B to the board question (asked only when the
// network list "Farlink.Cfg" exists).

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace door {

class Door;

// kLargestPeerAmount: the most one transfer to another board may carry.
// Peers read the amount as a signed 16-bit number, so more would arrive
// as a negative amount.
inline constexpr int64_t kLargestPeerAmount = 32767;

// InterBbsTransfer: runs on the transfer screen below its balance line; the
// cursor position saved at the start of that line is the line its questions
// use (RestoreCursor). The caller picks a board of the network list
// ("Farlink.Cfg" in the current directory) and names a user there. An
// amount above kLargestPeerAmount is refused as one above the balance. The
// amount leaves the account, is recorded as a pending transfer in
// "Farlink.Dat", written as the packet PacketName.XFR (both in the current
// directory), noted in the ledger as waiting to be posted, and entered in
// the bank book, all in one journal unit; then "Farlink.Exe" in the home
// directory, when it resolves, is run to post the packet. On return the transfer
// screen finishes: it writes the account again (nothing left to write then)
// and looks up the caller's limits again.
void InterBbsTransfer(Door& door);

// AddressFarlinkAccepts: Farlink takes a record only when its addresses
// parse (interbbs::ParseAddress: zone:net/node, no point, no domain) and
// hold no control character; any other record it sets aside as damaged.
// A board with such an address is never offered, and with such an own
// address nothing is offered: the amount would leave the account and the
// transfer could never be posted, nor come back.
bool AddressFarlinkAccepts(std::string_view address);

// ChooseTransactionId: the identifier of a new transfer: the name hash of
// the caller's name in capitals followed by the clock text, or, when that
// one is taken, the hash of the same text followed by a counter (1, 2, ...)
// until one is free. -1 is always taken: it means "acknowledged". taken
// tells whether an identifier (or the packet name it gives) is in use.
// Nothing when no free identifier turns up within a bounded number of tries.
std::optional<int32_t> ChooseTransactionId(std::string_view caller_name, std::string_view clock_text,
                                           const std::function<bool(int32_t)>& taken);

}  // namespace door
