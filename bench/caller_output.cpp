// caller_output: what the real door sends down the caller's line, through
// a pseudo-terminal, with its system calls logged by strace:
//   - one main-menu redraw, from the Enter that asks for it (leaving the
//     statistics screen) to the prompt: its write() calls, and its bytes
//     beside a tight encoding of the same screen operations;
//   - the idle spinner at the menu: bytes a step, and system calls a step
//     on the caller's channel (descriptors 0 and 1).
// Targets: the redraw in a handful of writes and within 1.15x of the tight
// encoding; at most 8 bytes and 2 system calls a spinner step.
//
//   scripts/bench caller_output
//   build-bench/bin/bench_caller_output 5   seconds of spinner (default 3)

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "door_board.h"

namespace {

// ---- the tight encoding ---------------------------------------------------
// An encoding of the door's own output written here apart from the door's
// code, so that the reference cannot share its faults: the same text, the
// same cursor and erase operations, and a colour sequence only before a
// character or an erase whose colour differs from the terminal's, in the
// shorter of the whole ("0;...") and the changing codes.

struct Pen {
  int fg = 7, bg = 0;
  bool bright = false, blink = false;
  bool operator==(const Pen&) const = default;
};


void ApplySgr(Pen& pen, const std::vector<int>& codes) {
  for (int p : codes.empty() ? std::vector<int>{0} : codes) {
    if (p == 0) pen = Pen{};
    else if (p == 1) pen.bright = true;
    else if (p == 22) pen.bright = false;
    else if (p == 5) pen.blink = true;
    else if (p == 25) pen.blink = false;
    else if (p >= 30 && p <= 37) pen.fg = p - 30;  // kept as the ANSI number
    else if (p == 39) pen.fg = 7;
    else if (p >= 40 && p <= 47) pen.bg = p - 40;
    else if (p == 49) pen.bg = 0;
  }
}

std::string Whole(const Pen& p) {
  std::string s = "\x1b[0;";
  if (p.bright) s += "1;";
  if (p.blink) s += "5;";
  return s + "3" + std::to_string(p.fg) + ";4" + std::to_string(p.bg) + "m";
}

std::string Shortest(const std::optional<Pen>& from, const Pen& to) {
  if (!from) return Whole(to);
  if (*from == to) return "";
  std::string whole = Whole(to);
  if ((from->bright && !to.bright) || (from->blink && !to.blink)) return whole;
  std::vector<std::string> codes;
  if (to.bright && !from->bright) codes.push_back("1");
  if (to.blink && !from->blink) codes.push_back("5");
  if (to.fg != from->fg) codes.push_back("3" + std::to_string(to.fg));
  if (to.bg != from->bg) codes.push_back("4" + std::to_string(to.bg));
  std::string change = "\x1b[";
  for (size_t i = 0; i < codes.size(); ++i) change += (i ? ";" : "") + codes[i];
  change += "m";
  return change.size() < whole.size() ? change : whole;
}

std::string TightEncoding(const std::string& bytes) {
  std::string out;
  Pen wanted;
  std::optional<Pen> shown, saved;
  auto sync = [&] {
    out += Shortest(shown, wanted);
    shown = wanted;
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
      if (end >= bytes.size()) break;
      const std::string sequence = bytes.substr(i, end - i + 1);
      const char final = bytes[end];
      if (final == 'm') {
        std::vector<int> codes;
        std::stringstream params(bytes.substr(i + 2, end - i - 2));
        for (std::string p; std::getline(params, p, ';');) codes.push_back(p.empty() ? 0 : std::atoi(p.c_str()));
        ApplySgr(wanted, codes);
      } else {
        if (final == 'J' || final == 'K') sync();  // erasing paints the background
        out += sequence;
        if (final == 's') saved = shown;
        if (final == 'u') shown = saved;
      }
      i = end;
    } else if (c < 32) {
      out += static_cast<char>(c);
    } else {
      sync();
      out += static_cast<char>(c);
    }
  }
  return out;
}

// ---- the strace log --------------------------------------------------------

struct Call {
  std::string text;  // the whole line
  long result = 0;
};

std::vector<Call> ReadLog(const std::string& path) {
  std::vector<Call> calls;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    Call call{line, 0};
    const size_t equals = line.rfind(" = ");
    if (equals != std::string::npos) call.result = std::atol(line.c_str() + equals + 3);
    calls.push_back(call);
  }
  return calls;
}

bool OnCallersChannel(const std::string& line) {
  static const std::regex plain(R"(^\w+\((0|1)[,)])");
  static const std::regex polled(R"(^p?poll\(\[\{fd=(0|1),)");
  return std::regex_search(line, plain) || std::regex_search(line, polled);
}
bool IsWriteToCaller(const std::string& line) { return line.rfind("write(1,", 0) == 0; }
// IsWaitTimeout: a wait for a key that ran its time (a look with timeout 0,
// as when the input is emptied, is no wait).
bool IsWaitTimeout(const std::string& line) {
  static const std::regex wait(R"(^poll\(\[.*\], \d+, [1-9]\d*\)\s+= 0 \(Timeout\))");
  return std::regex_search(line, wait);
}

// ChildOf: the one child of a process (the door under strace).
pid_t ChildOf(pid_t parent) {
  std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  pid_t child = -1;
  in >> child;
  return child;
}

}  // namespace

int main(int argc, char** argv) {
  const int idle_seconds = argc > 1 ? std::atoi(argv[1]) : 3;
  const std::string home = door_bench::MakeBoard(100);
  const std::string log = home + "strace.log";
  auto door = door_bench::StartDoor(home, {"strace", "-o", log, "-e", "signal=none"});
  auto finish = [&] {
    const pid_t child = ChildOf(door->pid());
    if (child > 0) kill(child, SIGKILL);  // the door; strace then ends by itself
    door->WaitForExit(10000);
  };
  if (!door->WaitForOutput("ransaction", 30000)) {
    std::fprintf(stderr, "the door did not reach the main menu\n");
    finish();
    door_bench::RemoveBoard(home);
    return 1;
  }
  door->ReadFor(300);
  const size_t menu = door->Output().size();
  bool ok = door->Write("s") && door->WaitForOutputSince(menu, "ontinue", 10000);
  if (!ok) std::fprintf(stderr, "no statistics screen after S\n");
  door->ReadFor(300);
  const size_t mark = door->Output().size();
  ok = ok && door->Write("\r") && door->WaitForOutputSince(mark, "ransaction", 10000);
  door->ReadFor(idle_seconds * 1000);
  finish();
  if (!ok) {
    std::fprintf(stderr, "the door did not show the statistics and the menu again\n");
    door_bench::RemoveBoard(home);
    return 1;
  }

  const std::vector<Call> calls = ReadLog(log);
  size_t enter = calls.size();
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].text.rfind("read(0, \"\\r\"", 0) == 0) enter = i;
  if (enter == calls.size()) {
    std::fprintf(stderr, "no Enter in the system call log %s\n", log.c_str());
    return 1;
  }
  // The redraw: the writes from the Enter to the first wait that runs out
  // (the spinner's, at the prompt).
  size_t i = enter + 1;
  long redraw_writes = 0, redraw_bytes = 0;
  for (; i < calls.size() && !IsWaitTimeout(calls[i].text); ++i)
    if (IsWriteToCaller(calls[i].text)) ++redraw_writes, redraw_bytes += calls[i].result;
  // The spinner: every wait that runs out ends one step. The calls are
  // counted over whole steps only, from the end of the first wait to the
  // end of the last, so that the wait the door was stopped in is not.
  long steps = 0, spinner_bytes = 0, spinner_calls = 0, calls_at_last_step = 0;
  for (; i < calls.size(); ++i) {
    if (IsWaitTimeout(calls[i].text)) ++steps;
    if (steps > 0 && OnCallersChannel(calls[i].text)) ++spinner_calls;
    if (IsWaitTimeout(calls[i].text)) calls_at_last_step = spinner_calls;
    if (IsWriteToCaller(calls[i].text)) spinner_bytes += calls[i].result;
  }
  const std::string redraw = door->Output().substr(mark, static_cast<size_t>(redraw_bytes));
  const std::string tight = TightEncoding(redraw);
  const std::string spinner = door->Output().substr(mark + static_cast<size_t>(redraw_bytes));
  const std::string spinner_tight = TightEncoding(spinner);

  std::printf("main-menu redraw: %ld bytes in %ld write() calls (target: a handful)\n", redraw_bytes, redraw_writes);
  std::printf("  tight encoding of the same screen: %zu bytes; %.3fx (target <= 1.15)\n", tight.size(),
              static_cast<double>(redraw_bytes) / static_cast<double>(tight.size()));
  if (steps > 0) {
    const auto per_step = [steps](double total) { return total / static_cast<double>(steps); };
    std::printf("idle spinner, %ld steps: %.2f bytes a step (target <= 8); tight encoding %.2f bytes a step\n", steps,
                per_step(static_cast<double>(spinner_bytes)), per_step(static_cast<double>(spinner_tight.size())));
    if (steps > 1)
      std::printf("  system calls on the caller's channel: %.2f a step (target <= 2)\n",
                  static_cast<double>(calls_at_last_step - 1) / static_cast<double>(steps - 1));
  }
  door_bench::RemoveBoard(home);
  return 0;
}
