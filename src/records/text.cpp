/*
 * Turns names, dates and header texts into the fixed forms that records store and compare.
 * Capitals comes before NameHash wherever case must not matter, and HeaderBytes builds on
 * HeaderText. The functions share only a constant CRC table.
 */
#include "records/text.h"

#include <array>
#include <cstdio>

namespace records {

std::string Capitals(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

namespace {

// Each entry is a byte's CRC after eight shifts: 128 shifts down to 1 in seven steps, and the
// eighth gives 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

std::string TwoDigits(int v) {
  char b[8];
  // Keeps the result at two digits: -3 gives "00", 7 gives "07" and 123 gives "23".
  std::snprintf(b, sizeof b, "%02d", v < 0 ? 0 : v % 100);
  return b;
}

}  // namespace

uint32_t NameHash(std::string_view text) {
  // An empty text skips the loop and returns this start value.
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : text) crc = kCrcTable[(crc ^ static_cast<uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
  return crc;
}

std::string DayMonthText(const host::DateTime& t) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string month = (t.month >= 1 && t.month <= 12) ? kMonths[t.month - 1] : "???";
  return TwoDigits(t.day) + "-" + month;
}

std::string ClockText(const host::DateTime& t) {
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

std::string MaintenanceDateText(const host::DateTime& t) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d-%02d-%04d", t.month % 100, t.day % 100, t.year % 10000);
  return b;
}

std::string HeaderText(std::string_view text) {
  std::string s(text.substr(0, 80));
  s.resize(80, ' ');
  return s;
}

std::array<uint8_t, 80> HeaderBytes(std::string_view text) {
  std::string s = HeaderText(text);
  std::array<uint8_t, 80> bytes{};
  // HeaderText returns exactly 80 characters, so the index stays inside the string.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(s[i]);
  return bytes;
}

}  // namespace records
