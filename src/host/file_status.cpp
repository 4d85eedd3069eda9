#include "host/file_status.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/path.h"

namespace host {

PathStatus StatusOf(std::string_view dos_path) {
  PathStatus status;
  struct stat st {};
  if (stat(HostPath(dos_path).c_str(), &st) != 0) {
    status.error = errno;
    return status;
  }
  status.directory = S_ISDIR(st.st_mode);
  status.regular = S_ISREG(st.st_mode);
  status.size = static_cast<uint64_t>(st.st_size);
  status.device = static_cast<uint64_t>(st.st_dev);
  status.owner = st.st_uid;
  status.group = st.st_gid;
  status.mode = st.st_mode & 07777;
  return status;
}

int AccessError(std::string_view dos_path, bool read, bool write, bool search) {
  int mode = 0;
  if (read) mode |= R_OK;
  if (write) mode |= W_OK;
  if (search) mode |= X_OK;
  // The effective ids, as an open by this process would be judged.
  if (faccessat(AT_FDCWD, HostPath(dos_path).c_str(), mode == 0 ? F_OK : mode, AT_EACCESS) != 0) return errno;
  return 0;
}

std::string ErrorText(int error) { return std::strerror(error); }

uint32_t EffectiveUserId() { return geteuid(); }

std::string UserName(uint32_t uid) {
  const passwd* user = getpwuid(uid);
  return user ? user->pw_name : std::to_string(uid);
}

std::string GroupName(uint32_t gid) {
  const group* grp = getgrgid(gid);
  return grp ? grp->gr_name : std::to_string(gid);
}

std::optional<uint32_t> UserIdOf(std::string_view name) {
  const passwd* user = getpwnam(std::string(name).c_str());
  if (!user) return std::nullopt;
  return user->pw_uid;
}

bool UserInGroup(uint32_t uid, uint32_t gid) {
  const passwd* user = getpwuid(uid);
  if (!user) return false;
  if (user->pw_gid == gid) return true;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) return false;
  }
  for (int i = 0; i < count; ++i)
    if (groups[static_cast<size_t>(i)] == gid) return true;
  return false;
}

}  // namespace host
