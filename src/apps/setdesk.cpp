#include <cstdio>
#include <string>

#include "records/identity.h"

int main() {
  std::printf("setdesk %s\n", std::string(records::VersionText).c_str());
  return 0;
}
