// demoboard: creates the demo board that scripts/demo runs the door on.

#include <cstdio>
#include <string>

#include "demo/demo_board.h"
#include "demo/usage_text.h"
#include "host/clock.h"
#include "host/program_main.h"
#include "records/identity.h"

int main(int argc, char** argv) {
  if (host::AnswersStandardOption(argc, argv, {"demoboard", demo::DemoboardUsage(), records::VersionText})) return 0;
  if (argc != 2) {
    std::fputs(demo::DemoboardUsage().data(), stderr);
    return 2;
  }
  const std::string directory = argv[1];
  // An option it does not know is no directory to create.
  if (directory.starts_with("-")) {
    std::fprintf(stderr, "demoboard: unknown option %s (a directory named so is ./%s)\n", directory.c_str(),
                 directory.c_str());
    return 2;
  }
  return host::RunMain("demoboard", [&] {
    host::SystemClock clock;
    std::string error = demo::CreateDemoBoard(directory, clock.Now());
    if (!error.empty()) {
      std::fprintf(stderr, "demoboard: %s\n", error.c_str());
      return 1;
    }
    return 0;
  });
}
