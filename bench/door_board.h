#pragma once
// A board for the door benchmarks: the demo board's configuration and
// limits, a user file of a given size with the caller last, drop files for
// a remote caller, and the real door started on a pseudo-terminal.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "demo/demo_board.h"
#include "host/clock.h"
#include "host/file.h"
#include "records/user_account.h"
#include "records/user_file.h"
#include "support/program_runner.h"
#include "support/pty_process.h"

namespace door_bench {

inline std::string BinDir() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  std::string p(path);
  return p.substr(0, p.rfind('/'));
}

// MakeBoard: a board in a new temporary directory; returns its home.
inline std::string MakeBoard(size_t accounts) {
  char tmpl[] = "/tmp/tolvane-bench-XXXXXX";
  std::string home = std::string(mkdtemp(tmpl)) + "/";
  host::SystemClock clock;
  demo::CreateDemoBoard(home, clock.Now());
  // The accounts in one write: a million appends would take longer than
  // what is measured.
  std::vector<uint8_t> bytes;
  bytes.reserve(accounts * records::UserAccount::kSize);
  for (size_t i = 0; i + 1 < accounts; ++i) {
    const auto r = records::NewDoorAccount("Caller Number " + std::to_string(i), 10, true).Encode();
    bytes.insert(bytes.end(), r.begin(), r.end());
  }
  const auto caller = records::NewDoorAccount("Bench Caller", 100, true).Encode();
  bytes.insert(bytes.end(), caller.begin(), caller.end());
  host::BinaryFile users = host::BinaryFile::Create(home + "Tolvane.Dat");
  users.WriteAt(0, bytes);
  users.Close();
  // Drop files by hand: a remote caller on COM1 with 600 minutes.
  FILE* f = std::fopen((home + "node1/DORINFO1.DEF").c_str(), "wb");
  std::fputs("Demo Board\r\nDEMO\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nBENCH\r\nCALLER\r\nBENCHTOWN\r\n1\r\n100\r\n600\r\n-1\r\n", f);
  std::fclose(f);
  std::vector<uint8_t> exitinfo(2363, 0);
  exitinfo[0] = 0x00, exitinfo[1] = 0x96;  // 38400
  std::string name = "Bench Caller";
  exitinfo[241] = static_cast<uint8_t>(name.size());
  std::memcpy(&exitinfo[242], name.data(), name.size());
  exitinfo[1293] = 600 & 0xFF, exitinfo[1294] = 600 >> 8;
  exitinfo[1305] = 1000 & 0xFF, exitinfo[1306] = 1000 >> 8;
  f = std::fopen((home + "node1/EXITINFO.BBS").c_str(), "wb");
  std::fwrite(exitinfo.data(), 1, exitinfo.size(), f);
  std::fclose(f);
  return home;
}

// StartDoor: the real door on a pseudo-terminal in raw mode, its standard
// error kept off the caller's screen, run by the wrapper command when one
// is given (strace and its options; the command is looked up in PATH).
inline std::unique_ptr<testing_support::PtyProcess> StartDoor(const std::string& home,
                                                              std::vector<std::string> wrapper = {}) {
  if (!wrapper.empty()) wrapper[0] = testing_support::FindTool(wrapper[0]).value_or(wrapper[0]);
  std::vector<std::string> argv = wrapper;
  argv.push_back(BinDir() + "/tolvane");
  argv.push_back("/D:" + home + "node1");
  return std::make_unique<testing_support::PtyProcess>(testing_support::PtyOptions{
      .argv = argv, .env = {{"TOLVN", home}}, .working_directory = home, .raw = true, .separate_stderr = true});
}

// CpuSeconds: user + system time of a process from /proc.
inline double CpuSeconds(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return -1;
  char buf[2048];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  const char* p = std::strrchr(buf, ')');
  unsigned long utime = 0, stime = 0;
  // Fields after the name: state is field 3; utime and stime are 14 and 15.
  std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline void RemoveBoard(const std::string& home) {
  std::error_code error;
  std::filesystem::remove_all(home, error);
  if (error) std::fprintf(stderr, "could not remove %s: %s\n", home.c_str(), error.message().c_str());
}

}  // namespace door_bench
