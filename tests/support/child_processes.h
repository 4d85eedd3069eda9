#pragma once
// For the tests that fork processes to race each other on one file.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <vector>

namespace testing_support {

// WaitForChildren: waits for every child; each must have exited with 0.
inline void WaitForChildren(const std::vector<pid_t>& children) {
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

}  // namespace testing_support
