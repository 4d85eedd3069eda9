#pragma once
// The usage text of setdesk, for --help.

#include <string_view>

namespace setup {

std::string_view SetdeskUsage();

}  // namespace setup
