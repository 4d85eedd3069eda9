#include "host/whole_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/file.h"
#include "host/path.h"

namespace host {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on a path walk

std::string NamePart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The prefix of a new copy's name: hidden, and tied to the target's name so
// that only copies of this file are ever cleaned up.
std::string CopyPrefix(const std::string& target) { return "." + NamePart(target) + ".new-"; }

// RemoveAbandonedCopies: new copies of the target that no living process
// holds (their writer died before the rename).
void RemoveAbandonedCopies(const std::string& target) {
  const std::string dir = DirectoryOf(target);
  const std::string prefix = CopyPrefix(target);
  ForEachNameAt(dir, [&](std::string_view name) {
    if (name.starts_with(prefix)) RemoveIfAbandoned(dir + "/" + std::string(name));
  });
}

FileResult RewriteInPlace(const std::string& target, std::span<const uint8_t> bytes) {
  int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return FileResult::Failure(errno, "open", target);
  int error = WriteFullyAt(fd, 0, bytes, target).ErrorNumber();
  if (!error && ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) error = errno;
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  return FileResult::FromErrorNumber(error, "rewrite", target);
}

// Only these errors lead to a rewrite in place; after one such as ENOSPC, overwriting would put
// the old contents at risk.
bool RefusesNewFile(int error) { return error == EACCES || error == EPERM || error == EROFS; }

FileResult WriteWholeFile(std::string_view dos_path, std::span<const uint8_t> bytes, bool replace) {
  const std::string target = ResolvedTarget(dos_path);
  struct stat st {};
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && !replace) return FileResult::TargetExists("create", target);
  if (exists && replace && S_ISREG(st.st_mode) && st.st_nlink > 1) return RewriteInPlace(target, bytes);

  RemoveAbandonedCopies(target);
  std::string copy;
  const int fd = MakeUniqueFile(DirectoryOf(target), CopyPrefix(target), &copy);
  if (fd < 0) {
    int error = errno;
    if (replace && exists && RefusesNewFile(error) && access(target.c_str(), W_OK) == 0)
      return RewriteInPlace(target, bytes);
    // Named as the sysop looks for it: the file meant, in the whole path
    // of the directory that refused it.
    return FileResult::Failure(error, "create " + NamePart(target) + " in", DirectoryOf(AbsolutePath(target)));
  }
  (void)HoldWholeFile(fd);
  auto fail = [&](int error, const char* step) {
    close(fd);
    unlink(copy.c_str());
    return FileResult::Failure(error, step, target);
  };
  if (exists) {
    fchmod(fd, st.st_mode & 07777);
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Not fatal: a sysop who is not root cannot give files away.
    }
  } else {
    fchmod(fd, NewFileMode());
    OwnAsItsDirectory(fd, copy);
  }
  if (const FileResult written = WriteFullyAt(fd, 0, bytes, copy); !written.Ok())
    return fail(written.ErrorNumber(), "write a new copy of");
  if (fsync(fd) != 0) return fail(errno, "write a new copy of");
  if (replace) {
    if (rename(copy.c_str(), target.c_str()) != 0) return fail(errno, "replace");
  } else if (const FileResult moved = MoveNoReplace(copy, target); !moved.Ok()) {
    return fail(moved.ErrorNumber(), "create");
  }
  close(fd);  // after the rename: the lock keeps cleaners off until then
  // The rename is done; a directory that cannot sync changes nothing.
  (void)SyncDirectoryOf(target);
  return FileResult::Done();
}

}  // namespace

std::string ResolvedTarget(std::string_view dos_path) {
  std::string path = HostPath(dos_path);
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) break;
    std::string destination(link.data(), static_cast<size_t>(n));
    path = destination[0] == '/' ? destination : DirectoryOf(path) + "/" + destination;
  }
  return path;
}

FileResult ReplaceWholeFile(std::string_view dos_path, std::span<const uint8_t> bytes) {
  return WriteWholeFile(dos_path, bytes, true);
}

FileResult CreateWholeFile(std::string_view dos_path, std::span<const uint8_t> bytes) {
  return WriteWholeFile(dos_path, bytes, false);
}

}  // namespace host
