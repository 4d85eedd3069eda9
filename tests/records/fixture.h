#pragma once
// Fixture: hand-written record bytes, built from hex, literal text, runs of
// blanks and runs of zeros, so that a fixture reads like its layout table.

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace records_test {

class Fixture {
 public:
  Fixture& hex(const std::string& h) {
    auto b = testing_support::Hex(h);
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Fixture& text(const std::string& t) {
    bytes_.insert(bytes_.end(), t.begin(), t.end());
    return *this;
  }
  Fixture& blanks(size_t n) {
    bytes_.insert(bytes_.end(), n, 0x20);
    return *this;
  }
  Fixture& zeros(size_t n) {
    bytes_.insert(bytes_.end(), n, 0x00);
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

template <typename Array>
std::vector<uint8_t> Vec(const Array& a) {
  return std::vector<uint8_t>(a.begin(), a.end());
}

}  // namespace records_test
