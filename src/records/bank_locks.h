#pragma once
// The bank's lock file "Tolvane.Lck" in the home directory. It holds no
// data: each of its bytes is a lock (open-file-description record locks),
// and nobody locks the file as a whole.
//
//   BYTE             HELD BY
//   0                the maintenance pass, from its claim to its end
//   1                every door, shared, from start-up to exit; the account
//                    sort exclusively, tried only (it never waits for it)
//   2..65535         reserved
//   65536 + record   an account open in the bank, exclusively, for a door's
//                    run under a host that opens it that way
//
// A door's record numbers hold for its whole run because the sort, the only
// thing that renumbers the user file, needs byte 1 exclusively.

#include <cstdint>
#include <string_view>

#include "host/file.h"

namespace records {

inline constexpr std::string_view LockFileName = "Tolvane.Lck";
inline constexpr uint64_t kPassLockByte = 0;
inline constexpr uint64_t kDoorsLockByte = 1;
inline constexpr uint64_t kAccountLockBase = 65536;

// OpenLockFile: the lock file at the path, created empty when missing; a
// failure stops the program with the input/output error report.
host::BinaryFile OpenLockFile(std::string_view dos_path);

}  // namespace records
