#pragma once
// Writing a whole file so that a crash at any moment leaves the old
// contents or the new ones, never a mixture: the bytes go to a new file
// beside the target, which is synced and renamed over it.
//
// The target is the file a path names after following symbolic links, so
// a limits table shared through a link stays one table. A file with more
// than one hard link is rewritten in place instead (a rename would split
// the names), and so is a file whose directory refuses a new file (EACCES,
// EPERM, EROFS) while the file itself is writable; those two paths are not
// crash-safe. A failure while the new copy is written (ENOSPC, EDQUOT, EIO)
// leaves the target untouched and removes the new copy; nothing is retried.
//
// The new copy is locked while it is written. A copy left by a process that
// died is unlocked, and the next write of the same file removes it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/file_result.h"

namespace host {

// ReplaceWholeFile: the file (created when missing) holds exactly bytes.
// A new file gets the mode 0666 less the umask; a replaced one keeps its
// mode and owner.
FileResult ReplaceWholeFile(std::string_view dos_path, std::span<const uint8_t> bytes);

// CreateWholeFile: as ReplaceWholeFile, but only where no file exists yet:
// TargetExists (and nothing written) when one does. A failed creation leaves no
// file behind.
FileResult CreateWholeFile(std::string_view dos_path, std::span<const uint8_t> bytes);

// ResolvedTarget: the Linux path of the file a DOS path names, with every
// symbolic link followed (the last one may point at a file not there yet).
std::string ResolvedTarget(std::string_view dos_path);

}  // namespace host
