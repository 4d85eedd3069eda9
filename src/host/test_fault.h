#pragma once
// TestFault: a fault that end-to-end tests force through a real program, to
// show that its last-resort handler gives the terminal back. It throws when
// the environment variable TOLVANE_TEST_FAULT names the point; unset, as on
// every board, it does nothing. Header only, so that the lowest layers can
// call it without linking anything.

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace host {

inline void TestFault(const char* point) {
  static const char* const wanted = std::getenv("TOLVANE_TEST_FAULT");
  if (wanted != nullptr && std::strcmp(wanted, point) == 0)
    throw std::runtime_error(std::string("test fault at ") + point);
}

}  // namespace host
