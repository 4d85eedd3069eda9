#pragma once
// LimitsManager: setdesk's editor of "Limits.Cfg", the fourteen security
// limits entries. Every visit to the list ends with the table rewritten,
// sorted from the highest level to the lowest.

#include "setup/kit.h"

namespace setup {

inline constexpr const char* kLimitsFileName = "Limits.Cfg";

void LimitsManager(Desk& desk);

}  // namespace setup
