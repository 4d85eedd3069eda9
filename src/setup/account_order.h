#pragma once
// The order of the user file after a sort: by surname (the part of the
// name after its first blank), then by first name (the part before it),
// both in capitals, byte by byte, a prefix first. A single-word name is
// its own surname and first name.

#include <string>
#include <string_view>

namespace setup {

std::string SurnameKey(std::string_view name);
std::string FirstNameKey(std::string_view name);

// AccountNameBefore: true when an account named a sorts before one named b
// (equal keys are not before, so a stable sort keeps their order).
bool AccountNameBefore(std::string_view a, std::string_view b);

}  // namespace setup
