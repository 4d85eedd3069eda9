#include "host/file_result.h"

#include <cstring>

namespace host {

FileResult FileResult::Failure(int error_number, std::string_view step, std::string path) {
  FileResult result;
  result.error_number_ = error_number != 0 ? error_number : EIO;
  result.step_ = step;
  result.path_ = std::move(path);
  return result;
}

FileResult FileResult::FromErrorNumber(int error_number, std::string_view step, std::string path) {
  if (error_number == 0) return Done();
  return Failure(error_number, step, std::move(path));
}

std::string FileResult::Text() const {
  if (Ok()) return std::string();
  std::string text = step_;
  if (!text.empty() && !path_.empty()) text += ' ';
  text += path_;
  if (!text.empty()) text += ": ";
  return text + std::strerror(error_number_);
}

}  // namespace host
