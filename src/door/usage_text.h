#pragma once
// The usage text of the door, for --help.

#include <string_view>

namespace door {

std::string_view TolvaneUsage();

}  // namespace door
