#pragma once
// DOS paths on Linux: both separators, drive letters through
// TOLVN_DRIVE_<letter>, and a case-insensitive lookup of every component.
// Texts keep their spelling everywhere else; they are converted here, only
// when a file is opened.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// HostPath: the Linux path for a DOS path text. Each existing component is
// matched against its directory ignoring the case of a to z (an exact match
// first); a component that does not exist keeps the spelling given, so a new
// file is created as the system names it.
std::string HostPath(std::string_view dos_path);

// AppendSeparator: the text with a trailing separator, when it has none.
// "\" when the text holds a "\" and no "/", otherwise "/". An empty text
// stays empty (the current directory).
std::string AppendSeparator(std::string_view dir);

bool IsSeparator(char c);

bool FileExists(std::string_view dos_path);
std::optional<uint64_t> FileSize(std::string_view dos_path);

// WildcardMatch: DOS-style "*" and "?", ignoring the case of a to z.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// ListMatching: the names (not paths) of the regular files in a directory
// that match a wildcard pattern, in name order (ignoring case, then exact).
std::vector<std::string> ListMatching(std::string_view dos_dir, std::string_view pattern);

// RenameNoReplace: moves a file and never replaces an existing target, as
// DOS's rename. Across file systems it copies, syncs and unlinks.
// Returns 0 or an errno value (EEXIST when the target exists).
[[nodiscard]] int RenameNoReplace(std::string_view from_dos, std::string_view to_dos);

// ReplaceFile: renames a complete file over another one (write-then-rename),
// keeping the old file's mode and owner, and syncs the directory.
// Returns 0 or an errno value.
[[nodiscard]] int ReplaceFile(std::string_view new_file_dos, std::string_view target_dos);

// MakeUniqueFile: mkstemp in a directory ("" is the current one). Returns
// the open descriptor and sets path, or -1 with errno set.
int MakeUniqueFile(std::string_view dos_dir, std::string_view prefix, std::string* path);

bool RemoveFile(std::string_view dos_path);

std::string CurrentDirectory();

}  // namespace host
