#pragma once
// The minute tick's charge: whole minutes of the clock's own time (its
// milliseconds since 1970, never its "HH:MM" text), so that a long silence
// costs every minute of it and midnight or a change of daylight saving
// time changes nothing.

#include <cstdint>
#include <optional>

namespace door {

inline constexpr int64_t kMsPerMinute = 60000;

// MinutesToCharge: the minutes a tick at now_ms charges, and the time
// charged up to moved on by them (the rest of a minute carried to the next
// tick). The first tick of a run (nothing charged up to) charges one minute
// at once and starts counting from now; a clock set back (now before the
// time charged up to) charges nothing and counts from now.
int64_t MinutesToCharge(std::optional<int64_t>& charged_up_to_ms, int64_t now_ms);

}  // namespace door
