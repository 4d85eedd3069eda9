#pragma once
// Board addresses as the network list and the transaction record carry
// them: "zone:net/node" in decimal, or "net/node" for zone 0.

#include <optional>
#include <string_view>

#include "msgbase/message_area.h"

namespace interbbs {

// ParseAddress: the zone is the number before the first ":", the net the
// number between it and the first "/", the node the number after that "/";
// the point is 0. Blanks around the text are allowed. Nothing when a part is
// missing, is not a decimal number, or passes 65535.
std::optional<msgbase::NetAddress> ParseAddress(std::string_view text);

// SameBoardAddress: whether two address texts name the same board, compared
// as zone, net and node numbers: a point suffix (".0") is not part of
// that, so "2:250/10" and "2:250/10.0" are the same. False when either does
// not parse.
bool SameBoardAddress(std::string_view a, std::string_view b);

}  // namespace interbbs
