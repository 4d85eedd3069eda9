#pragma once
// DOS paths on Linux: both separators, drive letters through
// TOLVN_DRIVE_<letter>, and a case-insensitive lookup of every component.
// Texts keep their spelling everywhere else; they are converted here, only
// when a file is opened.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_result.h"

namespace host {

// HostPath: the Linux path for a DOS path text. Each existing component is
// matched against its directory ignoring the case of a to z (an exact match
// first); a component that does not exist keeps the spelling given, so a new
// file is created as the system names it. Spellings and whole directories
// found are remembered for the run and checked on the disk before use; a
// miss looks the way up afresh, so nothing created meanwhile is hidden.
std::string HostPath(std::string_view dos_path);

// FileIdentity: what tells a file's contents may have changed: a file put
// in its place (a rename) has another inode; a rewrite changes size or time.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_seconds = 0;
  int64_t modified_nanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

// IdentityOf: of the regular file at a DOS path, or nothing when there is
// none. Usually a single stat.
std::optional<FileIdentity> IdentityOf(std::string_view dos_path);
// IdentityAt: the same for a Linux path used as it stands.
std::optional<FileIdentity> IdentityAt(const std::string& linux_path);
// IdentityOfOpenFile: of the file open at a descriptor, of any kind.
std::optional<FileIdentity> IdentityOfOpenFile(int fd);
// SameFile: the same file (device and inode), whatever its size or time.
inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// AppendSeparator: the text with a trailing separator, when it has none.
// "\" when the text holds a "\" and no "/", otherwise "/". An empty text
// stays empty (the current directory).
std::string AppendSeparator(std::string_view dir);

bool IsSeparator(char c);

bool FileExists(std::string_view dos_path);
// ExistsAt: anything at a Linux path used as it stands, a dangling
// symbolic link included.
bool ExistsAt(const std::string& linux_path);
std::optional<uint64_t> FileSize(std::string_view dos_path);

// WildcardMatch: DOS-style "*" and "?", ignoring the case of a to z.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// ListMatching: the names (not paths) of the regular files in a directory
// that match a wildcard pattern, in name order (ignoring case, then exact).
std::vector<std::string> ListMatching(std::string_view dos_dir, std::string_view pattern);

// ForEachEntryName: the name of every entry of a directory that may be a
// regular file, in directory order, from one pass over the directory with
// no stat (the entry's type as the directory gives it; an entry of unknown
// type is passed on). Nothing when the directory cannot be read.
void ForEachEntryName(std::string_view dos_dir, const std::function<void(std::string_view)>& visit);
// ForEachName: the name of every entry of a directory of any kind
// (directories too), "." and ".." left out, in directory order.
void ForEachName(std::string_view dos_dir, const std::function<void(std::string_view)>& visit);
// ForEachNameAt: the same for a Linux directory used as it stands.
void ForEachNameAt(const std::string& linux_dir, const std::function<void(std::string_view)>& visit);

// DirectoryOf: the directory part of a Linux path: "." for a bare name,
// "/" for a name in the root.
std::string DirectoryOf(const std::string& linux_path);

// MoveNoReplace: renames a file between Linux paths used exactly as given,
// never over an existing file: TargetExists when the target is there.
// Across file systems it copies the file beside the target as a new file
// (NewFileMode, owned as its directory), syncs the copy,
// links it into place (a link never replaces a file) and then removes the
// original, so the target's name never shows a part of the file. The
// directories are not synced: a caller that moves many files syncs them
// once.
FileResult MoveNoReplace(const std::string& from_linux, const std::string& to_linux);

// RenameNoReplace: MoveNoReplace between DOS paths, as DOS's rename, and
// the target's directory synced.
FileResult RenameNoReplace(std::string_view from_dos, std::string_view to_dos);

// LinkNoReplace: a second name for a file (Linux paths as they stand),
// never over an existing one: TargetExists when the name is taken.
FileResult LinkNoReplace(const std::string& from_linux, const std::string& to_linux);

// SyncDirectoryOf: the directory that holds the file at a Linux path,
// synced, so that a name just made, linked or moved there lasts a power
// cut. A file system that cannot sync a directory (EINVAL) counts as done.
FileResult SyncDirectoryOf(const std::string& linux_path);

// SyncFileSystemsOf: one syncfs for each file system that holds one of
// these directories (Linux paths), so that every change made there lasts a
// power cut: a program that changed many files syncs them at once.
FileResult SyncFileSystemsOf(const std::vector<std::string>& linux_dirs);

// PathInDirectory: the Linux path of a name in a directory, the name as
// it stands, without looking for it in other letters: for names the caller
// knows the directory cannot hold in any other spelling (a number above
// the directory's highest), so that no lookup reads a big directory.
std::string PathInDirectory(std::string_view dos_dir, std::string_view name);

// MakeUniqueFile: mkstemp in a directory, closed on exec ("" is the current one). Returns
// the open descriptor and sets path, or -1 with errno set.
int MakeUniqueFile(std::string_view dos_dir, std::string_view prefix, std::string* path);

// RemoveFile: the file a DOS path names, removed; RemoveFileAt: the name
// at a Linux path used as it stands.
FileResult RemoveFile(std::string_view dos_path);
FileResult RemoveFileAt(const std::string& linux_path);

std::string CurrentDirectory();
// ChangeDirectory: the current directory set to a Linux path.
FileResult ChangeDirectory(const std::string& linux_path);
// MakeDirectory: a new directory at a DOS path, mode 0755 less the umask;
// TargetExists when something is there already.
FileResult MakeDirectory(std::string_view dos_path);

// AbsolutePath: a Linux path as it stands when absolute, else below the
// current directory.
std::string AbsolutePath(std::string path);

// NewFileMode: 0666 less the umask, the mode of every file the programs
// make (a file written with fewer rights than that would lock the board's
// group out of it under the guide's umask 007).
unsigned NewFileMode();

// OwnAsItsDirectory: a file just made, open at fd and named linux_path,
// takes the owner and group of the directory that holds it where they
// differ, as far as the system allows (only root gives a file to another
// user; a user may give one to a group of his). So a program run as root
// in a home, inbound or netmail directory owned by the BBS user leaves
// files that the next caller's door can open. A rewrite never calls it: a
// file written again keeps its owner.
void OwnAsItsDirectory(int fd, const std::string& linux_path);

}  // namespace host
