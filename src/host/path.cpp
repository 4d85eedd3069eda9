#include "host/path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "host/file.h"

namespace host {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// EachEntry: every entry of the directory at a Linux path but "." and
// "..", in directory order, from one pass; nothing when it cannot be read.
void EachEntry(const std::string& linux_dir, const std::function<void(const dirent&)>& visit) {
  DIR* d = opendir(linux_dir.empty() ? "." : linux_dir.c_str());
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") visit(*e);
  }
  closedir(d);
}

// Listed: the Linux directory a DOS directory text names; "" is the
// current directory.
std::string Listed(std::string_view dos_dir) { return dos_dir.empty() ? std::string(".") : HostPath(dos_dir); }

std::string Capitals(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return dir + name;
  return dir + "/" + name;
}

// What earlier lookups of this run found, so that a path given in other
// letters than the disk's (the upper-cased home directory) does not read
// its directories again at every open. Both only shorten the way to an
// entry that is still checked on the disk: an entry gone, or one created by
// another process, is found by the scan that a miss falls back to.
struct LookupMemory {
  // The spelling a scan found: directory, "\0", component in capitals.
  std::unordered_map<std::string, std::string> spellings;
  // A directory resolved whole: base, "\0", the components as given.
  std::unordered_map<std::string, std::string> directories;
};

LookupMemory& Memory() {
  static LookupMemory memory;
  return memory;
}

// The entry of dir whose name equals component ignoring case, or the
// component itself when there is none (*found false then). Tried in turn:
// the exact spelling, the spelling found last time, a scan of the directory.
std::string MatchComponent(const std::string& dir, const std::string& component, bool* found) {
  *found = true;
  if (component == "." || component == ".." || ExistsAt(Join(dir, component))) return component;
  auto& spellings = Memory().spellings;
  const std::string key = dir + '\0' + Capitals(component);
  if (auto known = spellings.find(key); known != spellings.end()) {
    if (ExistsAt(Join(dir, known->second))) return known->second;
    spellings.erase(known);
  }
  *found = false;
  std::string match;
  EachEntry(dir, [&](const dirent& e) {
    if (EqualIgnoringCase(e.d_name, component)) {
      // Several spellings may exist on Linux; take the first in name order
      // so the choice does not depend on directory order.
      if (match.empty() || std::strcmp(e.d_name, match.c_str()) < 0) match = e.d_name;
    }
  });
  if (match.empty()) return component;
  *found = true;
  spellings[key] = match;
  return match;
}

std::string DriveRoot(char letter) {
  std::string name = "TOLVN_DRIVE_";
  name += Upper(letter);
  const char* v = std::getenv(name.c_str());
  if (!v || !*v) {
    name.back() = static_cast<char>(name.back() + 32);  // also accept a small letter
    v = std::getenv(name.c_str());
  }
  if (v && *v) return v;
  return "/";
}

}  // namespace

bool ExistsAt(const std::string& linux_path) {
  struct stat st {};
  return lstat(linux_path.c_str(), &st) == 0;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

namespace {

// A DOS path taken apart: where it starts and its components.
struct DosPath {
  std::string base;  // where relative components start; "" is the current directory
  std::vector<std::string> parts;
};

DosPath ParseDosPath(std::string_view dos_path) {
  std::string text(dos_path);
  std::string base;
  if (text.size() >= 2 && text[1] == ':' &&
      ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
    base = DriveRoot(text[0]);
    text = text.substr(2);
    while (!text.empty() && IsSeparator(text.front())) text.erase(0, 1);
  } else if (!text.empty() && IsSeparator(text.front())) {
    base = "/";
  }
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (IsSeparator(c)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return DosPath{base, parts};
}

std::string DirectoryKey(const DosPath& path) {
  std::string key = path.base;
  key += '\0';
  for (size_t i = 0; i + 1 < path.parts.size(); ++i) key += path.parts[i] + "/";
  return key;
}

// ResolveDirectory: the host directory of every component but the last,
// level by level; remembered when every level exists.
std::string ResolveDirectory(const DosPath& path) {
  std::string dir = path.base;
  bool all_found = true;
  for (size_t i = 0; i + 1 < path.parts.size(); ++i) {
    bool found = false;
    dir = Join(dir, MatchComponent(dir, path.parts[i], &found));
    all_found = all_found && found;
  }
  // Relative ones are not kept: the current directory may change.
  if (all_found && path.parts.size() > 1 && !path.base.empty()) Memory().directories[DirectoryKey(path)] = dir;
  return dir;
}

// Resolve: the host path of a path with at least one component. A
// directory remembered from before is taken as it stands when the last
// component is found in it; otherwise the whole way is looked up afresh,
// so a directory renamed or created since is seen.
std::string Resolve(const DosPath& path) {
  bool found = false;
  auto& directories = Memory().directories;
  if (auto known = directories.find(DirectoryKey(path)); known != directories.end()) {
    const std::string dir = known->second;
    const std::string name = MatchComponent(dir, path.parts.back(), &found);
    if (found) return Join(dir, name);
    directories.erase(known);
  }
  const std::string dir = ResolveDirectory(path);
  return Join(dir, MatchComponent(dir, path.parts.back(), &found));
}

FileIdentity IdentityFrom(const struct stat& st) {
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                      static_cast<uint64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                      static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

std::optional<FileIdentity> RegularFileIdentity(const std::string& host_path) {
  struct stat st {};
  if (stat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return IdentityFrom(st);
}

}  // namespace

std::string HostPath(std::string_view dos_path) {
  const DosPath path = ParseDosPath(dos_path);
  if (path.parts.empty()) return path.base.empty() ? "." : path.base;
  return Resolve(path);
}

std::optional<FileIdentity> IdentityOf(std::string_view dos_path) {
  const DosPath path = ParseDosPath(dos_path);
  if (path.parts.size() > 1) {
    // The usual case costs one stat: the directory as remembered, the name
    // as given.
    auto& directories = Memory().directories;
    if (auto known = directories.find(DirectoryKey(path)); known != directories.end()) {
      if (auto identity = RegularFileIdentity(Join(known->second, path.parts.back()))) return identity;
    }
  }
  return RegularFileIdentity(HostPath(dos_path));
}

std::optional<FileIdentity> IdentityAt(const std::string& linux_path) { return RegularFileIdentity(linux_path); }

std::optional<FileIdentity> IdentityOfOpenFile(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::nullopt;
  return IdentityFrom(st);
}

std::string AppendSeparator(std::string_view dir) {
  std::string s(dir);
  if (s.empty() || IsSeparator(s.back())) return s;
  bool back = s.find('\\') != std::string::npos && s.find('/') == std::string::npos;
  s += back ? '\\' : '/';
  return s;
}

bool FileExists(std::string_view dos_path) {
  struct stat st {};
  return stat(HostPath(dos_path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<uint64_t> FileSize(std::string_view dos_path) {
  struct stat st {};
  if (stat(HostPath(dos_path).c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Upper(pattern[p]) == Upper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> ListMatching(std::string_view dos_dir, std::string_view pattern) {
  std::vector<std::string> names;
  const std::string dir = Listed(dos_dir);
  EachEntry(dir, [&](const dirent& e) {
    std::string name = e.d_name;
    if (!WildcardMatch(pattern, name)) return;
    struct stat st {};
    if (stat((dir + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    names.push_back(std::move(name));
  });
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    std::string ua = a, ub = b;
    for (char& c : ua) c = Upper(c);
    for (char& c : ub) c = Upper(c);
    return ua != ub ? ua < ub : a < b;
  });
  return names;
}

void ForEachEntryName(std::string_view dos_dir, const std::function<void(std::string_view)>& visit) {
  EachEntry(Listed(dos_dir), [&visit](const dirent& e) {
    if (e.d_type == DT_REG || e.d_type == DT_UNKNOWN || e.d_type == DT_LNK) visit(e.d_name);
  });
}

void ForEachName(std::string_view dos_dir, const std::function<void(std::string_view)>& visit) {
  ForEachNameAt(Listed(dos_dir), visit);
}

void ForEachNameAt(const std::string& linux_dir, const std::function<void(std::string_view)>& visit) {
  EachEntry(linux_dir, [&visit](const dirent& e) { visit(e.d_name); });
}

FileResult LinkNoReplace(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) == 0) return FileResult::Done();
  if (errno == EEXIST) return FileResult::TargetExists("link a file to", to);
  return FileResult::Failure(errno, "link", to);
}

std::string DirectoryOf(const std::string& linux_path) {
  const size_t slash = linux_path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return linux_path.substr(0, slash);
}

namespace {

// CopyNoReplace: the move across file systems: a whole copy beside the
// target, made as every new file is (0666 less the umask, owned as its
// directory), synced, linked into place, then the original removed.
FileResult CopyNoReplace(const std::string& from, const std::string& to) {
  const std::string temporary = to + ".~mv";
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FileResult::Failure(errno, "open", from);
  const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    const int e = errno;
    close(in);
    return FileResult::Failure(e, "create", temporary);
  }
  OwnAsItsDirectory(out, temporary);
  std::vector<uint8_t> buffer(1 << 16);
  FileResult copied;
  for (uint64_t offset = 0; copied.Ok();) {
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) copied = FileResult::Failure(errno, "read", from);
    if (got <= 0) break;
    copied = WriteFullyAt(out, offset, std::span<const uint8_t>(buffer.data(), static_cast<size_t>(got)), temporary);
    offset += static_cast<uint64_t>(got);
  }
  if (copied.Ok() && fsync(out) != 0 && errno != EINVAL) copied = FileResult::Failure(errno, "sync", temporary);
  close(in);
  if (close(out) != 0 && copied.Ok()) copied = FileResult::Failure(errno, "write", temporary);
  if (copied.Ok()) copied = LinkNoReplace(temporary, to);
  unlink(temporary.c_str());
  if (copied.Ok() && unlink(from.c_str()) != 0) return FileResult::Failure(errno, "remove", from);
  return copied;
}

}  // namespace

FileResult MoveNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return FileResult::Done();
  int e = errno;
  if (e == EINVAL || e == ENOSYS) {
    // A file system without the no-replace rename: a link never replaces.
    if (link(from.c_str(), to.c_str()) == 0) {
      unlink(from.c_str());
      return FileResult::Done();
    }
    e = errno;
  }
  if (e == EXDEV) return CopyNoReplace(from, to);
  if (e == EEXIST) return FileResult::TargetExists("move a file to", to);
  return FileResult::Failure(e, "move", from);
}

FileResult SyncDirectoryOf(const std::string& linux_path) {
  const std::string dir = DirectoryOf(linux_path);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FileResult::Failure(errno, "open the directory", dir);
  const int rc = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return FileResult::FromErrorNumber(rc == EINVAL ? 0 : rc, "sync the directory", dir);
}

FileResult SyncFileSystemsOf(const std::vector<std::string>& linux_dirs) {
  std::vector<dev_t> synced;
  for (const std::string& dir : linux_dirs) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FileResult::Failure(errno, "open the directory", dir);
    struct stat st {};
    int rc = fstat(fd, &st) == 0 ? 0 : errno;
    if (rc == 0 && std::find(synced.begin(), synced.end(), st.st_dev) == synced.end()) {
      rc = syncfs(fd) == 0 ? 0 : errno;
      synced.push_back(st.st_dev);
    }
    close(fd);
    if (rc != 0) return FileResult::Failure(rc, "sync the file system of", dir);
  }
  return FileResult::Done();
}

FileResult RenameNoReplace(std::string_view from_dos, std::string_view to_dos) {
  const std::string to = HostPath(to_dos);
  if (FileResult moved = MoveNoReplace(HostPath(from_dos), to); !moved.Ok()) return moved;
  return SyncDirectoryOf(to);
}

std::string PathInDirectory(std::string_view dos_dir, std::string_view name) {
  const std::string dir = dos_dir.empty() ? std::string(".") : HostPath(dos_dir);
  return Join(dir, std::string(name));
}

int MakeUniqueFile(std::string_view dos_dir, std::string_view prefix, std::string* path) {
  std::string dir = dos_dir.empty() ? std::string(".") : HostPath(dos_dir);
  std::string templ = dir + "/" + std::string(prefix) + "XXXXXX";
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  int fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd >= 0 && path) *path = buffer.data();
  return fd;
}

FileResult RemoveFile(std::string_view dos_path) { return RemoveFileAt(HostPath(dos_path)); }

FileResult RemoveFileAt(const std::string& linux_path) {
  if (unlink(linux_path.c_str()) != 0) return FileResult::Failure(errno, "remove", linux_path);
  return FileResult::Done();
}

std::string CurrentDirectory() {
  char buffer[4096];
  if (!getcwd(buffer, sizeof buffer)) return ".";
  return buffer;
}

FileResult ChangeDirectory(const std::string& linux_path) {
  if (chdir(linux_path.c_str()) != 0) return FileResult::Failure(errno, "change directory", linux_path);
  return FileResult::Done();
}

FileResult MakeDirectory(std::string_view dos_path) {
  const std::string path = HostPath(dos_path);
  if (mkdir(path.c_str(), 0755) == 0) return FileResult::Done();
  if (errno == EEXIST) return FileResult::TargetExists("create", path);
  return FileResult::Failure(errno, "create", path);
}

std::string AbsolutePath(std::string path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string cwd = CurrentDirectory();
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  return cwd + path;
}

unsigned NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void OwnAsItsDirectory(int fd, const std::string& linux_path) {
  struct stat file {};
  struct stat directory {};
  if (fstat(fd, &file) != 0 || stat(DirectoryOf(linux_path).c_str(), &directory) != 0) return;
  if (file.st_uid == directory.st_uid && file.st_gid == directory.st_gid) return;
  const uid_t owner = geteuid() == 0 ? directory.st_uid : static_cast<uid_t>(-1);
  if (fchown(fd, owner, directory.st_gid) != 0) {
    // Not ours to give: the file stays as made.
  }
}

}  // namespace host
