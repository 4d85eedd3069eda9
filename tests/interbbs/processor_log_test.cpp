#include "interbbs/processor_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/temp_dir.h"

namespace interbbs {
namespace {

using testing_support::ReadText;
using testing_support::TempDir;

host::DateTime At(int hour, int minute, int second) {
  host::DateTime t;
  t.year = 2026;
  t.month = 1;
  t.day = 5;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// The log stays open between lines, but every line goes to the file that
// the name shows at that moment: one a sysop moved away keeps the lines
// written before, and a new log is made, with its header, for the rest.
TEST(ProcessorLog, EachLineGoesToTheFileTheNameShowsNow) {
  TempDir dir;
  const std::string path = dir / "TOLVANE.LOG";
  host::FakeClock clock(At(9, 5, 7));
  ProcessorLog log(path, clock);
  log.Write("  first line  ");
  log.Write("second line");
  const std::string moved = dir / "OLD.LOG";
  ASSERT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
  clock.Set(At(9, 6, 0));
  log.Write("third line");
  std::remove(path.c_str());
  log.Write("fourth line");

  const std::string old_log = ReadText(moved);
  EXPECT_EQ(old_log.find("Tolvane v0.50  Logfile created on "), 0u) << old_log;
  EXPECT_NE(old_log.find("> 05-Jan 09:05:07 - first line\r\n> 05-Jan 09:05:07 - second line\r\n"),
            std::string::npos)
      << old_log;
  EXPECT_EQ(old_log.find("third"), std::string::npos) << old_log;
  const std::string new_log = ReadText(path);
  EXPECT_EQ(new_log.find("Tolvane v0.50  Logfile created on "), 0u) << new_log;
  EXPECT_EQ(new_log.find("third"), std::string::npos) << new_log;
  EXPECT_NE(new_log.find("> 05-Jan 09:06:00 - fourth line\r\n"), std::string::npos) << new_log;
  EXPECT_EQ(new_log.find("first"), std::string::npos) << new_log;
}

}  // namespace
}  // namespace interbbs
