#pragma once
// The usage text of the interBBS processor, for --help.

#include <string_view>

namespace interbbs {

std::string_view FarlinkUsage();

}  // namespace interbbs
