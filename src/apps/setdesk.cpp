// setdesk: the sysop's full-screen configuration utility.

#include <cstdio>

#include "host/program_main.h"
#include "records/identity.h"
#include "setup/setdesk_program.h"
#include "setup/usage_text.h"

int main(int argc, char** argv) {
  // Before anything else, the terminal check included: these create no
  // file and need no terminal.
  if (host::AnswersStandardOption(argc, argv, {"setdesk", setup::SetdeskUsage(), records::VersionText})) return 0;
  return host::RunMain("setdesk", [] { return setup::SetdeskProgram(); });
}
