#pragma once
// Local transfers: how much the recipient can take and the decision on the
// amount typed. A transfer is bounded only by the sender's balance and the
// room under the recipient's own maximum balance; no daily figure counts.

#include <cstdint>
#include <string_view>

#include "door/rules/amount_rules.h"

namespace door {

// The one refusal text of a transfer (an amount beyond the space, or negative).
inline constexpr std::string_view kTransferRefusal = " This would exceed maximum transfer amount. Press a key ... ";

// TimeSpace: 0 when the recipient's time balance is already above the
// maximum of the recipient's own security level; otherwise the smaller of
// that maximum less the recipient's balance and the sender's time balance.
uint16_t TimeSpace(uint16_t recipient_time_balance, uint16_t recipient_max_time_balance,
                   uint16_t sender_time_balance);
// KbyteSpace: the same in kbytes.
uint16_t KbyteSpace(uint16_t recipient_kbyte_balance, uint16_t recipient_max_kbyte_balance,
                    uint16_t sender_kbyte_balance);

// JudgeTransfer: Nothing for 0, Refused for a negative amount or one above
// `space`, Accepted otherwise. An accepted amount fits both sides: the
// sender has it and the recipient stays within his maximum.
inline AmountVerdict JudgeTransfer(int64_t amount, uint16_t space) { return JudgeAmount(amount, space); }

}  // namespace door
