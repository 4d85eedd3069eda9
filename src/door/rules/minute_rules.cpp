/*
 * Charges the whole minutes elapsed between ticks, with the caller's time mark as the only state.
 */
#include "door/rules/minute_rules.h"

namespace door {

int64_t MinutesToCharge(std::optional<int64_t>& charged_up_to_ms, int64_t now_ms) {
  if (!charged_up_to_ms) {
    charged_up_to_ms = now_ms;
    return 1;
  }
  if (now_ms < *charged_up_to_ms) {
    charged_up_to_ms = now_ms;
    return 0;
  }
  // 150000 ms charge 2 minutes and leave 30000 for later.
  const int64_t minutes = (now_ms - *charged_up_to_ms) / kMsPerMinute;
  *charged_up_to_ms += minutes * kMsPerMinute;
  return minutes;
}

}  // namespace door
