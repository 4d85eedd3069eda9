// farlink: the interBBS transaction processor.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/exit.h"
#include "host/program_main.h"
#include "host/terminal.h"
#include "interbbs/processor.h"
#include "interbbs/processor_console.h"
#include "interbbs/usage_text.h"
#include "msgbase/msg_directory_area.h"
#include "records/identity.h"

int main(int argc, char** argv) {
  // Before anything else: the run itself creates BankMsg.Dat first.
  if (host::AnswersStandardOption(argc, argv, {"farlink", interbbs::FarlinkUsage(), records::VersionText})) return 0;
  return host::RunMain("farlink", [&] {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    host::SystemClock clock;
    // One look at the netmail directory for the whole run.
    msgbase::KeepHighestNumbersForTheRun();
    interbbs::ProcessorConsole console(std::cout, host::IsTerminal(host::kStandardOutput));
    try {
      return interbbs::RunFarlink(arguments, clock, console);
    } catch (const host::ProgramExit& exit) {
      console.Finish();
      return exit.code();
    }
  });
}
