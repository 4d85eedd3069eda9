#pragma once
// Setdesk's whole-file writes (the limits table, the sorted user file, a
// new configuration) and the message box that tells the sysop when one
// failed. A failure never ends the program: the sysop may still hold
// unsaved configuration edits, so the box names the file and the reason
// and setdesk goes on.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/whole_file.h"
#include "setup/kit.h"

namespace setup {

// MessageBox: a framed box of up to four lines (the first in yellow, each
// cut to the box's width), then one key; the window, cursor and colour are
// kept.
void MessageBox(Desk& desk, const std::vector<std::string>& lines);

// FileFailureBox: a framed box naming the file (as the sysop knows it),
// whether it could not be written or not be read, and the reason, then one
// key.
enum class FileUse { Writing, Reading };
void FileFailureBox(Desk& desk, std::string_view file_name, std::string_view reason, FileUse use = FileUse::Writing);

// RewriteFileOrSay: ReplaceWholeFile; on failure the box. True when the
// file holds the new bytes.
bool RewriteFileOrSay(Desk& desk, std::string_view dos_path, std::span<const uint8_t> bytes);

}  // namespace setup
