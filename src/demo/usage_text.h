#pragma once
// The usage text of the demo board maker, for --help.

#include <string_view>

namespace demo {

std::string_view DemoboardUsage();

}  // namespace demo
