#pragma once
// FieldTable: a fixed record's layout written once, as rows of offset,
// size, kind and member. Encode and decode walk the same rows, so a field
// cannot move in one and not the other.
//
//   inline constexpr FieldTable kThingFields{"Thing", Thing::kSize,
//       Field{0,  2, kU16,     &Thing::Count},
//       Field{2, 11, kCounted, &Thing::Name}};
//   static_assert(kThingFields.Sound());
//
// Sound() is the compile-time proof that the rows are the layout: each
// row's size and kind fit its member's type; the first row starts at 0 and
// every later one where the row before it ends, so there is no gap and no
// overlap (bytes no program reads are named rows of their own, kept
// verbatim); the rows end at the record's size; no member is named twice.
// Rows may name members of a base of the record, so records that share
// fields can share a struct.

#include <array>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>

#include "records/bytes.h"
#include "records/counted_string.h"

namespace records {

// FieldKind: how a row's bytes are read. No kind repairs what it reads, so
// a record read and written back is unchanged byte for byte.
enum FieldKind : uint8_t {
  kU8,       // a byte: a small number, a character, a colour, a mark
  kU16,      // 16-bit unsigned, little-endian
  kU32,      // 32-bit unsigned, little-endian
  kI16,      // 16-bit two's complement, little-endian
  kI32,      // 32-bit two's complement, little-endian
  kBoolean,  // a byte, 0 off and any other value on, kept as stored
  kCounted,  // counted strings: the length byte and the whole capacity
  kBytes,    // bytes kept verbatim: header texts, reserved areas
};

// FieldCoding<T>: the member types a row may name, with their size in the
// record and the kinds they can stand for. A type without one cannot be a
// field.
template <typename T>
struct FieldCoding;

// The numbers: one byte or a little-endian word, read and written by the
// reader's and writer's own helpers.
template <typename T, FieldKind Kind, T (ByteReader::*Get)(), void (ByteWriter::*Put)(T)>
struct NumberCoding {
  static constexpr size_t kSize = sizeof(T);
  static constexpr bool Fits(FieldKind kind) { return kind == Kind || (kSize == 1 && kind == kBoolean); }
  static void Read(ByteReader& r, T& v) { v = (r.*Get)(); }
  static void Write(ByteWriter& w, T v) { (w.*Put)(v); }
};

template <>
struct FieldCoding<uint8_t> : NumberCoding<uint8_t, kU8, &ByteReader::U8, &ByteWriter::U8> {};
template <>
struct FieldCoding<uint16_t> : NumberCoding<uint16_t, kU16, &ByteReader::U16, &ByteWriter::U16> {};
template <>
struct FieldCoding<uint32_t> : NumberCoding<uint32_t, kU32, &ByteReader::U32, &ByteWriter::U32> {};
template <>
struct FieldCoding<int16_t> : NumberCoding<int16_t, kI16, &ByteReader::I16, &ByteWriter::I16> {};
template <>
struct FieldCoding<int32_t> : NumberCoding<int32_t, kI32, &ByteReader::I32, &ByteWriter::I32> {};

template <size_t N>
struct FieldCoding<std::array<uint8_t, N>> {
  static constexpr size_t kSize = N;
  static constexpr bool Fits(FieldKind kind) { return kind == kBytes; }
  static void Read(ByteReader& r, std::array<uint8_t, N>& v) { r.Bytes(v); }
  static void Write(ByteWriter& w, const std::array<uint8_t, N>& v) { w.Bytes(v); }
};

template <size_t N>
struct FieldCoding<CountedString<N>> {
  static constexpr size_t kSize = CountedString<N>::kSize;
  static constexpr bool Fits(FieldKind kind) { return kind == kCounted; }
  static void Read(ByteReader& r, CountedString<N>& v) { v.Decode(r); }
  static void Write(ByteWriter& w, const CountedString<N>& v) { v.Encode(w); }
};

// Counted strings side by side, such as a message's lines.
template <size_t N, size_t M>
struct FieldCoding<std::array<CountedString<N>, M>> {
  static constexpr size_t kSize = M * CountedString<N>::kSize;
  static constexpr bool Fits(FieldKind kind) { return kind == kCounted; }
  static void Read(ByteReader& r, std::array<CountedString<N>, M>& v) {
    for (auto& s : v) s.Decode(r);
  }
  static void Write(ByteWriter& w, const std::array<CountedString<N>, M>& v) {
    for (const auto& s : v) s.Encode(w);
  }
};

// Field: one row. Owner is the struct that declares the member: the record
// or one of its bases.
template <typename Owner, typename T>
struct Field {
  size_t offset;
  size_t size;
  FieldKind kind;
  T Owner::*member;

  constexpr bool Fits() const { return size == FieldCoding<T>::kSize && FieldCoding<T>::Fits(kind); }
  template <typename Record>
  void Read(ByteReader& r, Record& record) const {
    FieldCoding<T>::Read(r, record.*member);
  }
  template <typename Record>
  void Write(ByteWriter& w, const Record& record) const {
    FieldCoding<T>::Write(w, record.*member);
  }
};

// Spelled out for compilers that deduce no aggregate's arguments.
template <typename Owner, typename T>
Field(size_t, size_t, FieldKind, T Owner::*) -> Field<Owner, T>;

template <typename... Rows>
class FieldTable {
 public:
  constexpr FieldTable(const char* record_name, size_t record_size, Rows... rows)
      : name_(record_name), size_(record_size), rows_(rows...) {}

  constexpr size_t size() const { return size_; }

  // Sound: the rows are the record's layout (see the top of this file).
  constexpr bool Sound() const {
    size_t next = 0;
    bool sound = true;
    std::apply(
        [&](const auto&... row) {
          ((sound = sound && row.offset == next && row.Fits() && OffsetOf(row.member) == row.offset,
            next += row.size),
           ...);
        },
        rows_);
    return sound && next == size_;
  }

  // OffsetOf: where the first row naming the member starts; the record's
  // size when no row names it.
  template <typename Owner, typename T>
  constexpr size_t OffsetOf(T Owner::*member) const {
    size_t found = size_;
    std::apply([&](const auto&... row) { ((found = found == size_ && Names(row, member) ? row.offset : found), ...); },
               rows_);
    return found;
  }

  // Encode: the record's bytes, every row in turn.
  template <typename Record>
  typename Record::Bytes Encode(const Record& record) const {
    typename Record::Bytes bytes{};
    ByteWriter w(bytes);
    std::apply([&](const auto&... row) { (row.Write(w, record), ...); }, rows_);
    RequireWhole(w.Done() && bytes.size() == size_, name_);
    return bytes;
  }

  // Decode: a record from exactly size() bytes. Members that no row names
  // keep the values a default record has.
  template <typename Record>
  Record Decode(std::span<const uint8_t> bytes) const {
    RequireWhole(bytes.size() == size_, name_);
    Record record;
    ByteReader r(bytes);
    std::apply([&](const auto&... row) { (row.Read(r, record), ...); }, rows_);
    RequireWhole(r.Done(), name_);
    return record;
  }

 private:
  template <typename Row, typename Owner, typename T>
  static constexpr bool Names(const Row& row, T Owner::*member) {
    if constexpr (std::is_same_v<Row, Field<Owner, T>>)
      return row.member == member;
    else
      return false;
  }

  const char* name_;
  size_t size_;
  std::tuple<Rows...> rows_;
};

}  // namespace records
