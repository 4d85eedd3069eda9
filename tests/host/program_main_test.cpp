// The GNU lines of --help and --version: the bug address and the home page
// each left out when the build was given none.

#include "host/program_main.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramMain, HelpNamesTheBugAddressAndHomePageTheBuildWasGiven) {
  struct Case {
    host::ProjectContacts contacts;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{"", ""}, "Usage: x\n"},
      {{"bugs@example.org", ""}, "Usage: x\n\nReport bugs to: bugs@example.org\n"},
      {{"", "https://example.org/"}, "Usage: x\n\nTolvane home page: <https://example.org/>\n"},
      {{"bugs@example.org", "https://example.org/"},
       "Usage: x\n\nReport bugs to: bugs@example.org\nTolvane home page: <https://example.org/>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::HelpText("Usage: x\n", c.contacts), c.text);
}

TEST(ProgramMain, VersionGivesCopyrightAndLicence) {
  EXPECT_EQ(host::VersionText("farlink", "0.50 "),
            "farlink 0.50\n"
            "Copyright (C) 2026 The Tolvane developers\n"
            "License: MIT\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
}

}  // namespace
