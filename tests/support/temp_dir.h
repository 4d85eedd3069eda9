#pragma once
// TempDir: a fresh directory for one test, removed with everything in it.

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Whole-file helpers for fixtures and checks.
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
// DirectoryNames: the names of a directory's entries, sorted.
std::vector<std::string> DirectoryNames(const std::string& dir);
// Bytes from a hex text such as "1a 00 ff"; blanks and newlines are ignored.
std::vector<uint8_t> Hex(const std::string& text);
// HexRun: one byte's hex text n times, for the long runs of blanks or
// zeros in a Hex fixture.
std::string HexRun(const std::string& hex_byte, size_t n);

// CurrentDirectoryGuard: chdir for the lifetime of the guard.
class CurrentDirectoryGuard {
 public:
  explicit CurrentDirectoryGuard(const std::string& dir);
  ~CurrentDirectoryGuard();

 private:
  std::string previous_;
};

}  // namespace testing_support
