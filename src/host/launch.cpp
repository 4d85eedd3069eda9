#include "host/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "host/env.h"
#include "host/path.h"

namespace host {

namespace {

bool IsRegularFile(const std::string& host_path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts. Execute permission is not
  // looked at here.
  return stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> Existing(const std::string& dos_name) {
  std::string host_path = HostPath(dos_name);
  if (IsRegularFile(host_path)) return host_path;
  return std::nullopt;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    char c = text[text.size() - tail.size() + i];
    // Only text is folded to capitals, so tail must already be in capitals.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != tail[i]) return false;
  }
  return true;
}

// The extension is a "." inside the last component, not its first character.
bool HasExtension(std::string_view name) {
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i)
    if (IsSeparator(name[i])) start = i + 1;
  // A dot in a directory name lies before start and does not count. In ".profile" dot and start
  // are both 0, so that is no extension either.
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot > start;
}

// One directory's try of the lookup rule.
std::optional<std::string> TryName(const std::string& name) {
  if (HasExtension(name)) {
    if (auto hit = Existing(name)) return hit;
    // EDIT.EXE falls back to plain EDIT, so a DOS name can reach a program file that has no
    // extension.
    if (EndsWithIgnoringCase(name, ".EXE") || EndsWithIgnoringCase(name, ".COM"))
      return Existing(name.substr(0, name.size() - 4));
    return std::nullopt;
  }
  // The order decides between namesakes: the exact name wins, then .COM, then .EXE.
  for (const char* ext : {"", ".COM", ".EXE"})
    if (auto hit = Existing(name + ext)) return hit;
  return std::nullopt;
}

}  // namespace

long ProcessId() { return static_cast<long>(getpid()); }

std::string ShellProgram() {
  for (const char* var : {"COMSPEC", "SHELL"}) {
    auto v = GetEnv(var);
    // A variable that is set but empty is passed over like an unset one.
    if (v && !v->empty()) return *v;
  }
  return "/bin/sh";
}

std::optional<std::string> FindProgram(std::string_view name_text, std::string_view path_variable) {
  std::string name(name_text);
  if (name.empty()) name = ShellProgram();
  // A trailing dot is dropped, so "EDIT." is looked up as EDIT. A lone "." becomes empty and finds
  // nothing.
  if (name.back() == '.') name.pop_back();
  if (name.empty()) return std::nullopt;
  if (auto hit = TryName(name)) return hit;
  // A name with a directory part was meant for that place alone, so the search path is not tried.
  for (char c : name)
    if (IsSeparator(c)) return std::nullopt;
  size_t start = 0;
  // For "/bin:/usr/bin" the entries span 0..4 and 5..13; start then becomes 14, past the size of
  // 13, and the loop ends. Empty entries are skipped.
  while (start <= path_variable.size()) {
    size_t end = path_variable.find(':', start);
    if (end == std::string_view::npos) end = path_variable.size();
    std::string_view dir = path_variable.substr(start, end - start);
    if (!dir.empty())
      if (auto hit = TryName(AppendSeparator(dir) + name)) return hit;
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> FindProgram(std::string_view name) {
  return FindProgram(name, GetEnv("PATH").value_or(""));
}

std::vector<std::string> SplitParameters(std::string_view parameters) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < parameters.size()) {
    while (i < parameters.size() && parameters[i] == ' ') ++i;
    size_t start = i;
    while (i < parameters.size() && parameters[i] != ' ') ++i;
    // Trailing spaces leave i equal to start, so no empty argument is added. Quotes have no
    // special meaning.
    if (i > start) out.emplace_back(parameters.substr(start, i - start));
  }
  return out;
}

LaunchResult RunProgram(const std::string& program_file, const std::vector<std::string>& arguments,
                        const LaunchHooks& hooks) {
  // Everything the child needs is made before fork: after it, only
  // async-signal-safe calls until exec.
  std::vector<std::string> args = arguments;
  if (args.empty()) args.push_back(program_file);
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change from here until exec.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const int wanted[3] = {hooks.child_stdin, hooks.child_stdout, hooks.child_stderr};
  int null_device = -1;
  for (int w : wanted)
    if (w == kNullStream && null_device < 0) {
      // One descriptor serves all the null streams, so it is opened for both reading and writing.
      null_device = open("/dev/null", O_RDWR | O_CLOEXEC);
      if (null_device < 0) return LaunchResult::CouldNotStart(errno);
    }
  int streams[3];
  for (int i = 0; i < 3; ++i) streams[i] = wanted[i] == kNullStream ? null_device : wanted[i];

  int report[2];
  // A successful exec closes the child's write end, and the parent then reads end of file.
  if (pipe2(report, O_CLOEXEC) != 0) {
    // errno is saved first because close may overwrite it.
    const int e = errno;
    if (null_device >= 0) close(null_device);
    return LaunchResult::CouldNotStart(e);
  }

  // The returns above come before this hook, so they skip both hooks; a failed fork still reaches
  // after_child.
  if (hooks.before_child) hooks.before_child();

  struct sigaction ignore {}, dfl {}, old_int {}, old_quit {}, old_chld {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // While the child runs, an interrupt or quit key must not end this program as well.
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  // With SIGCHLD ignored the child would be reaped unseen and its status lost.
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGCHLD, &dfl, &old_chld);

  pid_t pid = fork();
  if (pid == 0) {
    // An ignored signal stays ignored across exec (the door ignores
    // SIGPIPE): the program gets the default handling of every signal.
    for (int s = 1; s < 32; ++s)
      if (s != SIGKILL && s != SIGSTOP) sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    // The signal mask also survives exec, so blocked signals are released here.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Each stream is first copied above 2, so that putting one in place
    // cannot close the source of another (a caller's descriptor may itself
    // be 0, 1 or 2). The copies close on exec; dup2 clears that flag on the
    // standard ones.
    int copies[3] = {-1, -1, -1};
    bool placed = true;
    // A negative entry is skipped, and the child keeps the stream it inherited.
    for (int i = 0; i < 3 && placed; ++i)
      if (streams[i] >= 0) placed = (copies[i] = fcntl(streams[i], F_DUPFD_CLOEXEC, 3)) >= 0;
    for (int i = 0; i < 3 && placed; ++i)
      if (copies[i] >= 0) placed = dup2(copies[i], i) == i;
    if (placed) execv(program_file.c_str(), argv.data());
    // execv returns only on failure, so errno comes from it or from the step that cleared placed.
    int e = errno;
    ssize_t ignored = write(report[1], &e, sizeof e);
    (void)ignored;
    // _exit skips exit handlers and stdio flushing, which would otherwise repeat the parent's
    // buffered output.
    _exit(127);
  }

  LaunchResult result = LaunchResult::NotFound();
  if (pid < 0) {
    result = LaunchResult::CouldNotStart(errno);
  } else {
    // The parent's own write end has to go first, or the read below would never see end of file.
    close(report[1]);
    report[1] = -1;
    int child_errno = 0;
    ssize_t n;
    do {
      n = read(report[0], &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    int status = 0;
    pid_t r;
    do {
      // The child is waited for even after a failed start, so that no zombie remains.
      r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    // The pipe is checked before the status, since a child that failed to start also exits
    // normally, with 127.
    if (n == static_cast<ssize_t>(sizeof child_errno))
      result = LaunchResult::CouldNotStart(child_errno);
    else if (r == pid && WIFEXITED(status))
      result = LaunchResult::Exited(WEXITSTATUS(status));
    else if (r == pid && WIFSIGNALED(status))
      result = LaunchResult::Killed(WTERMSIG(status));
    else
      result = LaunchResult::CouldNotStart(ECHILD);
  }
  close(report[0]);
  // Still open only when fork failed; the other branch set it to -1.
  if (report[1] >= 0) close(report[1]);
  if (null_device >= 0) close(null_device);

  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  sigaction(SIGCHLD, &old_chld, nullptr);
  if (hooks.after_child) hooks.after_child();
  return result;
}

LaunchResult LaunchProgram(std::string_view program_name, std::string_view parameters, const LaunchHooks& hooks) {
  auto program = FindProgram(program_name);
  if (!program) return LaunchResult::NotFound();
  std::vector<std::string> args{*program};
  for (auto& p : SplitParameters(parameters)) args.push_back(std::move(p));
  return RunProgram(*program, args, hooks);
}

}  // namespace host
