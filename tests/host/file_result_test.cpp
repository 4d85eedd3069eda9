/*
 * Pins down how a file operation's outcome turns into an error number, a one-line text and, when
 * it must stop the program, a report on stderr and an exit code. A table covers the results one by
 * one; the second test follows a failure through IoErrorStop.
 */
#include "host/file_result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "host/exit.h"

namespace host {
namespace {

TEST(FileResult, DoneOrFailedWithItsStepPathAndText) {
  // Error number 0 has two readings: FromErrorNumber takes it for success, while Failure is
  // already a failure and turns 0 into EIO.
  const struct {
    FileResult result;
    bool ok;
    int error_number;
    std::string text;
  } cases[] = {
      {FileResult::Done(), true, 0, ""},
      {FileResult(), true, 0, ""},
      {FileResult::FromErrorNumber(0, "sync the directory", "/b"), true, 0, ""},
      {FileResult::FromErrorNumber(ENOSPC, "write a new copy of", "/b/Limits.Cfg"), false, ENOSPC,
       "write a new copy of /b/Limits.Cfg: No space left on device"},
      // A short write sets no errno; it must not read as done.
      {FileResult::Failure(0, "rewrite", "/b/x"), false, EIO, "rewrite /b/x: Input/output error"},
      {FileResult::TargetExists("create", "/b/x"), false, EEXIST, "create /b/x: File exists"},
      {FileResult::Failure(EACCES, "", "/b/x"), false, EACCES, "/b/x: Permission denied"},
      {FileResult::Failure(EACCES, "", ""), false, EACCES, "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.result.Ok(), c.ok);
    EXPECT_EQ(c.result.ErrorNumber(), c.error_number);
    EXPECT_EQ(c.result.IsTargetExists(), c.error_number == EEXIST);
    EXPECT_EQ(c.result.Text(), c.text);
  }
  const FileResult failed = FileResult::Failure(ENOENT, "open the directory", "/b/in");
  EXPECT_EQ(failed.Step(), "open the directory");
  EXPECT_EQ(failed.Path(), "/b/in");
}

TEST(FileResult, StopsTheProgramWithTheRunTimesReport) {
  testing::internal::CaptureStderr();
  try {
    IoErrorStop(FileResult::Failure(ENOSPC, "write a new copy of", "/nonexistent-dir/Tolvane.Cfg"));
    // Without this, a plain return would pass over the exit code check unnoticed.
    ADD_FAILURE() << "no stop";
  } catch (const ProgramExit& exit) {
    // The errno itself is the exit code: ENOSPC is 28 on Linux, the number in the report below.
    EXPECT_EQ(exit.code(), ENOSPC);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Runtime error 28: write a new copy of /nonexistent-dir/Tolvane.Cfg: No space left on device\n");
}

}  // namespace
}  // namespace host
