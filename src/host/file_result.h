#pragma once
// FileResult: how a piece of file work ended, the one result type of every
// operation on files that may fail. Done, or stopped by the system's error
// number (errno) at a step ("write a new copy of", "rename") on a path, so
// that whoever reports it names what failed, where and why.

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

namespace host {

class [[nodiscard]] FileResult {
 public:
  FileResult() = default;  // done
  static FileResult Done() { return FileResult(); }
  // Failure: failed at the step on the path. An error number of 0 (a short
  // read or write sets none) counts as EIO: a failure never reads as done.
  static FileResult Failure(int error_number, std::string_view step, std::string path);
  // FromErrorNumber: done for 0, otherwise Failure.
  static FileResult FromErrorNumber(int error_number, std::string_view step, std::string path);
  // TargetExists: refused because the target was there (EEXIST).
  static FileResult TargetExists(std::string_view step, std::string path) {
    return Failure(EEXIST, step, std::move(path));
  }

  bool Ok() const { return error_number_ == 0; }
  bool IsTargetExists() const { return error_number_ == EEXIST; }
  // ErrorNumber: the errno value that stopped it; 0 when done.
  int ErrorNumber() const { return error_number_; }
  // Step: what was being done, e.g. "write a new copy of"; empty when done.
  const std::string& Step() const { return step_; }
  // Path: the Linux path the step was on; empty when done.
  const std::string& Path() const { return path_; }
  // Text: "<step> <path>: <system's error text>"; empty when done.
  std::string Text() const;

  friend bool operator==(const FileResult&, const FileResult&) = default;

 private:
  int error_number_ = 0;
  std::string step_;
  std::string path_;
};

}  // namespace host
