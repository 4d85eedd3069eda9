#pragma once
// The usage texts of the door and of the demo board maker, for --help.

#include <string_view>

namespace door {

std::string_view TolvaneUsage();
std::string_view DemoboardUsage();

}  // namespace door
