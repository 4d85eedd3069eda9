/*
 * Returns demoboard's help as a view of one string literal, so it stays valid throughout the run
 * and ends in the zero byte that fputs needs.
 */
#include "demo/usage_text.h"

namespace demo {

std::string_view DemoboardUsage() {
  return "Usage: demoboard DIRECTORY\n"
         "       demoboard --help | --version\n"
         "Creates a demo board for trying the door in DIRECTORY: a configuration,\n"
         "a limits table for the levels 255, 100, 50 and 10, and three accounts.\n"
         "A directory whose name begins with - is given as ./-NAME.\n";
}

}  // namespace demo
