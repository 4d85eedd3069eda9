#pragma once
// The identity texts shared by all three programs.

#include <string_view>

namespace records {

inline constexpr std::string_view ProgramName = "Tolvane";
inline constexpr std::string_view VersionText = "0.50 ";  // the trailing blank is part of it
// Our own credit line; at most 36 characters keep the banner in 79 columns.
inline constexpr std::string_view CreditText = "Time and Kbyte Bank for Your Callers";
static_assert(CreditText.size() <= 36);

}  // namespace records
