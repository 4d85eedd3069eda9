#pragma once
// The little-endian reader and writer that every record's encode and decode
// share, so the two can never drift apart. Both work on a fixed span and
// check bounds; Done() tells whether exactly the record was consumed.

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace records {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint8_t U8() { return Take(1)[0]; }
  uint16_t U16() {
    auto b = Take(2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  uint32_t U32() {
    auto b = Take(4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  template <size_t N>
  void Bytes(std::array<uint8_t, N>& out) {
    auto b = Take(N);
    std::memcpy(out.data(), b.data(), N);
  }
  // Counted strings and other types read themselves through this.
  std::span<const uint8_t> Take(size_t n) {
    if (offset_ + n > bytes_.size()) throw std::out_of_range("record decode past its end");
    auto s = bytes_.subspan(offset_, n);
    offset_ += n;
    return s;
  }
  size_t offset() const { return offset_; }
  bool Done() const { return offset_ == bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  size_t offset_ = 0;
};

class ByteWriter {
 public:
  explicit ByteWriter(std::span<uint8_t> bytes) : bytes_(bytes) {}

  void U8(uint8_t v) { Put(&v, 1); }
  void U16(uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Put(b, 2);
  }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U32(uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    Put(b, 4);
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  template <size_t N>
  void Bytes(const std::array<uint8_t, N>& in) {
    Put(in.data(), N);
  }
  void Put(const uint8_t* data, size_t n) {
    if (offset_ + n > bytes_.size()) throw std::out_of_range("record encode past its end");
    std::memcpy(bytes_.data() + offset_, data, n);
    offset_ += n;
  }
  size_t offset() const { return offset_; }
  bool Done() const { return offset_ == bytes_.size(); }

 private:
  std::span<uint8_t> bytes_;
  size_t offset_ = 0;
};

// RequireWhole: a record's encode or decode must use exactly its size; a
// mismatch is a fault in the layout code, never in the data.
inline void RequireWhole(bool done, const char* record) {
  if (!done) throw std::logic_error(std::string(record) + " layout does not fill its size");
}

}  // namespace records
