// farlink: the interBBS transaction processor.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/exit.h"
#include "interbbs/processor.h"
#include "interbbs/processor_console.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  host::SystemClock clock;
  interbbs::ProcessorConsole console(std::cout, isatty(STDOUT_FILENO) == 1);
  try {
    return interbbs::RunFarlink(arguments, clock, console);
  } catch (const host::ProgramExit& exit) {
    console.Finish();
    return exit.code();
  }
}
