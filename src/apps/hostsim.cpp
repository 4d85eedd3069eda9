// hostsim: a stand-in for the BBS, for trying and testing the door by hand
// (hostsim/hostsim.h).

#include "host/program_main.h"
#include "hostsim/hostsim.h"
#include "records/identity.h"

int main(int argc, char** argv) {
  if (host::AnswersStandardOption(argc, argv, {"hostsim", hostsim::Usage(), records::VersionText})) return 0;
  return host::RunMain("hostsim", [&] { return hostsim::Run(argc, argv); });
}
