/* Crash points: a preloaded library that counts the file-changing steps of a
 * process, and of the programs it starts, and kills the process just before
 * step N. A test walks N = 1, 2, ... until a run completes, so every step of
 * a unit of work is tried as the moment of a crash, in order.
 *
 * Environment:
 *   TOLVN_CRASH_AT=N        stop before the Nth counted step (0 or unset: count only)
 *   TOLVN_CRASH_COUNTER=F   file holding the counter shared by the process tree
 *                           (two 64-bit words: steps taken, step stopped at)
 *   TOLVN_CRASH_UNDER=D1:D2 count only steps on paths under these directories
 *   TOLVN_CRASH_TRACE=F     append "N pid op path" for every counted step
 *   TOLVN_CRASH_KILL=process  kill only the process that reached the step;
 *                           by default its whole process group dies, as in a
 *                           power loss (the door and the farlink it waits for)
 *   TOLVN_CRASH_KILL=pause  stop only that process (SIGSTOP) just before the
 *                           step; sent SIGCONT, it takes the step and goes on
 *
 * Counted: creating or truncating opens, mkstemp, writes to regular files,
 * truncate, rename, link, symlink, unlink, remove, mkdir, rmdir, fsync,
 * fdatasync and syncfs. A syncfs is traced with the path of its descriptor;
 * it stands for a sync of every file on that file system. Calls made inside
 * libc itself (stdio) are not seen; the programs do their file I/O through
 * these calls directly. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

struct counter {
  int64_t steps;
  int64_t stopped_at;
};

static struct counter local_counter;
static struct counter* shared = NULL;
static int initialised = 0;
static long crash_at = 0;
static int kill_group = 1;
static int pause_only = 0;
static char under[4096];
static char trace_path[PATH_MAX];

static void init(void) {
  if (initialised) return;
  initialised = 1;
  const char* at = getenv("TOLVN_CRASH_AT");
  if (at) crash_at = strtol(at, NULL, 10);
  const char* k = getenv("TOLVN_CRASH_KILL");
  if (k && strcmp(k, "process") == 0) kill_group = 0;
  if (k && strcmp(k, "pause") == 0) pause_only = 1;
  const char* u = getenv("TOLVN_CRASH_UNDER");
  if (u) snprintf(under, sizeof under, "%s", u);
  const char* t = getenv("TOLVN_CRASH_TRACE");
  if (t) snprintf(trace_path, sizeof trace_path, "%s", t);
  shared = &local_counter;
  const char* c = getenv("TOLVN_CRASH_COUNTER");
  if (c) {
    int fd = (int)syscall(SYS_openat, AT_FDCWD, c, O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      void* m = mmap(NULL, sizeof(struct counter), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      syscall(SYS_close, fd);
      if (m != MAP_FAILED) shared = (struct counter*)m;
    }
  }
}

/* Absolute form of a path given relative to dirfd (no symlinks resolved:
 * the file may not exist yet). */
static void absolute(int dirfd, const char* path, char* out, size_t size) {
  if (!path) {
    out[0] = 0;
    return;
  }
  if (path[0] == '/') {
    snprintf(out, size, "%s", path);
    return;
  }
  char base[PATH_MAX] = "";
  if (dirfd == AT_FDCWD) {
    if (!getcwd(base, sizeof base)) base[0] = 0;
  } else {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    ssize_t n = readlink(link, base, sizeof base - 1);
    base[n > 0 ? n : 0] = 0;
  }
  snprintf(out, size, "%s/%s", base, path);
}

static void fd_path(int fd, char* out, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, out, size - 1);
  out[n > 0 ? n : 0] = 0;
}

static int is_under(const char* path) {
  if (!under[0]) return 1;
  const char* p = under;
  while (*p) {
    const char* end = strchr(p, ':');
    size_t len = end ? (size_t)(end - p) : strlen(p);
    while (len > 1 && p[len - 1] == '/') --len;
    if (len > 0 && strncmp(path, p, len) == 0 && (path[len] == '/' || path[len] == 0)) return 1;
    if (!end) break;
    p = end + 1;
  }
  return 0;
}

static void trace(int64_t n, const char* op, const char* path, const char* note) {
  if (!trace_path[0]) return;
  char line[PATH_MAX + 128];
  int len = snprintf(line, sizeof line, "%lld %d %s %s%s\n", (long long)n, (int)getpid(), op, path, note);
  int fd = (int)syscall(SYS_openat, AT_FDCWD, trace_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (len > 0) syscall(SYS_write, fd, line, (size_t)len < sizeof line ? (size_t)len : sizeof line - 1);
  syscall(SYS_close, fd);
}

/* step: one file-changing step on path is about to happen. */
static void step(const char* op, const char* path) {
  init();
  if (!is_under(path)) return;
  int64_t n = __atomic_add_fetch(&shared->steps, 1, __ATOMIC_SEQ_CST);
  if (crash_at > 0 && n == crash_at) {
    __atomic_store_n(&shared->stopped_at, n, __ATOMIC_SEQ_CST);
    trace(n, op, path, " STOP");
    if (pause_only) {
      kill(getpid(), SIGSTOP);
      return;
    }
    if (kill_group) kill(0, SIGKILL);
    kill(getpid(), SIGKILL);
    _exit(137);
  }
  trace(n, op, path, "");
}

static void step_at(const char* op, int dirfd, const char* path) {
  char abs[PATH_MAX * 2];
  absolute(dirfd, path, abs, sizeof abs);
  step(op, abs);
}

static void step_fd(const char* op, int fd, int regular_only) {
  if (regular_only) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  }
  char path[PATH_MAX];
  fd_path(fd, path, sizeof path);
  step(op, path);
}

#define REAL(name)                       \
  static __typeof__(&name) real_##name; \
  if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

static int changes(int flags) {
  return (flags & (O_CREAT | O_TRUNC)) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

static int has_mode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

/* MODE_ARGUMENT: the optional mode argument of the open calls, as mode. */
#define MODE_ARGUMENT(flags)               \
  mode_t mode = 0;                         \
  if (has_mode(flags)) {                   \
    va_list ap;                            \
    va_start(ap, flags);                   \
    mode = (mode_t)va_arg(ap, int);        \
    va_end(ap);                            \
  }

int open(const char* path, int flags, ...) {
  REAL(open);
  MODE_ARGUMENT(flags);
  if (changes(flags)) step_at("open", AT_FDCWD, path);
  return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  REAL(open64);
  MODE_ARGUMENT(flags);
  if (changes(flags)) step_at("open", AT_FDCWD, path);
  return real_open64(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  REAL(openat);
  MODE_ARGUMENT(flags);
  if (changes(flags)) step_at("open", dirfd, path);
  return real_openat(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  REAL(openat64);
  MODE_ARGUMENT(flags);
  if (changes(flags)) step_at("open", dirfd, path);
  return real_openat64(dirfd, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
  REAL(creat);
  step_at("open", AT_FDCWD, path);
  return real_creat(path, mode);
}

int creat64(const char* path, mode_t mode) {
  REAL(creat64);
  step_at("open", AT_FDCWD, path);
  return real_creat64(path, mode);
}

/* mkstemp opens inside libc, where the open above is not seen. */
int mkstemp(char* templ) {
  REAL(mkstemp);
  step_at("mkstemp", AT_FDCWD, templ);
  return real_mkstemp(templ);
}

int mkostemp(char* templ, int flags) {
  REAL(mkostemp);
  step_at("mkstemp", AT_FDCWD, templ);
  return real_mkostemp(templ, flags);
}

int mkstemps(char* templ, int suffixlen) {
  REAL(mkstemps);
  step_at("mkstemp", AT_FDCWD, templ);
  return real_mkstemps(templ, suffixlen);
}

int mkostemps(char* templ, int suffixlen, int flags) {
  REAL(mkostemps);
  step_at("mkstemp", AT_FDCWD, templ);
  return real_mkostemps(templ, suffixlen, flags);
}

ssize_t write(int fd, const void* buf, size_t count) {
  REAL(write);
  step_fd("write", fd, 1);
  return real_write(fd, buf, count);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  REAL(pwrite);
  step_fd("write", fd, 1);
  return real_pwrite(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off64_t offset) {
  REAL(pwrite64);
  step_fd("write", fd, 1);
  return real_pwrite64(fd, buf, count, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int n) {
  REAL(writev);
  step_fd("write", fd, 1);
  return real_writev(fd, iov, n);
}

ssize_t pwritev(int fd, const struct iovec* iov, int n, off_t offset) {
  REAL(pwritev);
  step_fd("write", fd, 1);
  return real_pwritev(fd, iov, n, offset);
}

ssize_t pwritev64(int fd, const struct iovec* iov, int n, off64_t offset) {
  REAL(pwritev64);
  step_fd("write", fd, 1);
  return real_pwritev64(fd, iov, n, offset);
}

int ftruncate(int fd, off_t length) {
  REAL(ftruncate);
  step_fd("truncate", fd, 0);
  return real_ftruncate(fd, length);
}

int ftruncate64(int fd, off64_t length) {
  REAL(ftruncate64);
  step_fd("truncate", fd, 0);
  return real_ftruncate64(fd, length);
}

int truncate(const char* path, off_t length) {
  REAL(truncate);
  step_at("truncate", AT_FDCWD, path);
  return real_truncate(path, length);
}

int truncate64(const char* path, off64_t length) {
  REAL(truncate64);
  step_at("truncate", AT_FDCWD, path);
  return real_truncate64(path, length);
}

int fsync(int fd) {
  REAL(fsync);
  step_fd("fsync", fd, 0);
  return real_fsync(fd);
}

int fdatasync(int fd) {
  REAL(fdatasync);
  step_fd("fsync", fd, 0);
  return real_fdatasync(fd);
}

int syncfs(int fd) {
  REAL(syncfs);
  step_fd("syncfs", fd, 0);
  return real_syncfs(fd);
}

int rename(const char* from, const char* to) {
  REAL(rename);
  step_at("rename", AT_FDCWD, to);
  return real_rename(from, to);
}

int renameat(int fromfd, const char* from, int tofd, const char* to) {
  REAL(renameat);
  step_at("rename", tofd, to);
  return real_renameat(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned int flags) {
  REAL(renameat2);
  step_at("rename", tofd, to);
  return real_renameat2(fromfd, from, tofd, to, flags);
}

int link(const char* from, const char* to) {
  REAL(link);
  step_at("link", AT_FDCWD, to);
  return real_link(from, to);
}

int linkat(int fromfd, const char* from, int tofd, const char* to, int flags) {
  REAL(linkat);
  step_at("link", tofd, to);
  return real_linkat(fromfd, from, tofd, to, flags);
}

int symlink(const char* target, const char* path) {
  REAL(symlink);
  step_at("symlink", AT_FDCWD, path);
  return real_symlink(target, path);
}

int unlink(const char* path) {
  REAL(unlink);
  step_at("unlink", AT_FDCWD, path);
  return real_unlink(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
  REAL(unlinkat);
  step_at("unlink", dirfd, path);
  return real_unlinkat(dirfd, path, flags);
}

int remove(const char* path) {
  REAL(remove);
  step_at("unlink", AT_FDCWD, path);
  return real_remove(path);
}

int mkdir(const char* path, mode_t mode) {
  REAL(mkdir);
  step_at("mkdir", AT_FDCWD, path);
  return real_mkdir(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
  REAL(mkdirat);
  step_at("mkdir", dirfd, path);
  return real_mkdirat(dirfd, path, mode);
}

int rmdir(const char* path) {
  REAL(rmdir);
  step_at("rmdir", AT_FDCWD, path);
  return real_rmdir(path);
}
