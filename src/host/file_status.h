#pragma once
// What a health check asks of a path without opening it or locking it:
// its kind, size, owner, group, mode and file system, whether this process
// may read or write it, and the names of users and groups.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct PathStatus {
  int error = 0;  // 0, or the errno of the stat (ENOENT: nothing there)
  bool directory = false;
  bool regular = false;
  uint64_t size = 0;
  uint64_t device = 0;  // the file system it lies on
  uint32_t owner = 0;
  uint32_t group = 0;
  uint32_t mode = 0;  // permission bits with set-user-ID, set-group-ID, sticky

  bool exists() const { return error == 0; }
};

// StatusOf: of the path a DOS path names (letters in any case), following
// symbolic links.
PathStatus StatusOf(std::string_view dos_path);

// AccessError: 0 when this process (its effective user and groups) may
// read, write and, for a directory, enter the path as asked; else the
// errno (EACCES, EROFS, ENOENT, ...).
int AccessError(std::string_view dos_path, bool read, bool write, bool search = false);

// ErrorText: the system's text for an errno value.
std::string ErrorText(int error);

uint32_t EffectiveUserId();
// UserName / GroupName: the name, or the number as text when there is none.
std::string UserName(uint32_t uid);
std::string GroupName(uint32_t gid);
// UserIdOf: the user of that name, or nothing.
std::optional<uint32_t> UserIdOf(std::string_view name);
// UserInGroup: the user has the group as primary or supplementary group.
bool UserInGroup(uint32_t uid, uint32_t gid);

}  // namespace host
