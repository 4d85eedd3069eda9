#pragma once
// Small text rules shared by every record and screen.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/clock.h"

namespace records {

// DotText: the "·" (code page 437 250) that frames the messages of all
// three programs.
inline const std::string DotText = "\xFA";

// Capitals: only the letters a to z change.
std::string Capitals(std::string_view text);

// NameHash: CRC-32, reflected polynomial 0xEDB88320, start 0xFFFFFFFF, no
// final inversion. "abc" gives 0xCADBBE3D.
uint32_t NameHash(std::string_view text);
// The hash that links a user's bank book entries and messages: over the
// name in capitals.
inline uint32_t UserNameHash(std::string_view name) { return NameHash(Capitals(name)); }

// DayMonthText: "05-Jan". ClockText: "09:07:45".
std::string DayMonthText(const host::DateTime& t);
std::string ClockText(const host::DateTime& t);
// The configuration's maintenance date form: "07-04-1994" (MM-DD-YYYY).
std::string MaintenanceDateText(const host::DateTime& t);

// HeaderText: a record's identification text, blank-padded (or cut) to 80.
std::string HeaderText(std::string_view text);
// HeaderBytes: the same 80 characters as the bytes a record stores.
std::array<uint8_t, 80> HeaderBytes(std::string_view text);

}  // namespace records
