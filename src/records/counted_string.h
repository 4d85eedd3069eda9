#pragma once
// CountedString<N>: a length byte followed by N character bytes, as stored.
// A length byte larger than N reads as N, so a damaged or hostile file can
// never cause a read past the field. The raw bytes after the text are kept,
// so a record read and written back is unchanged byte for byte; a new
// string has zeros there.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/bytes.h"

namespace records {

template <size_t N>
class CountedString {
  static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 characters");

 public:
  static constexpr size_t kCapacity = N;
  static constexpr size_t kSize = N + 1;

  CountedString() { raw_.fill(0); }
  CountedString(std::string_view text) : CountedString() { Set(text); }  // NOLINT: records read naturally
  CountedString(const char* text) : CountedString(std::string_view(text)) {}  // NOLINT: so do literals

  // Length as it will be used: the stored length byte, clamped to N.
  size_t length() const { return std::min<size_t>(raw_[0], N); }
  std::string str() const { return std::string(reinterpret_cast<const char*>(raw_.data() + 1), length()); }
  bool empty() const { return length() == 0; }

  // Set: the text cut to N characters. Like an assignment to a string field
  // of fixed capacity, the bytes after the new text keep what they held.
  void Set(std::string_view text) {
    size_t n = std::min(text.size(), N);
    raw_[0] = static_cast<uint8_t>(n);
    std::copy_n(reinterpret_cast<const uint8_t*>(text.data()), n, raw_.begin() + 1);
  }
  CountedString& operator=(std::string_view text) {
    Set(text);
    return *this;
  }
  CountedString& operator=(const char* text) { return *this = std::string_view(text); }

  const std::array<uint8_t, kSize>& raw() const { return raw_; }

  void Decode(ByteReader& r) { r.Bytes(raw_); }
  // No program repairs a data file: even an impossible length byte is
  // written back as it was read (every reader clamps it again).
  void Encode(ByteWriter& w) const { w.Bytes(raw_); }

  friend bool operator==(const CountedString& a, const CountedString& b) { return a.str() == b.str(); }

 private:
  std::array<uint8_t, kSize> raw_;
};

}  // namespace records
