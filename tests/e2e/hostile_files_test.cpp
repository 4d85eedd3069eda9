// Hostile whole files: each data file of a working board is in turn empty,
// random bytes, one byte short of and one byte over its whole records, a
// large sparse file, a directory, and unreadable; and each time the real
// door (a caller who quits at the menu), `farlink INBOUND` and `tolvane /M`
// run over the board, and the door under /HOST:SBBS (DOOR32.SYS) and
// /HOST:DOORSYS (DOOR.SYS) as well. Every run must end by itself with an exit code and a
// clear message (no signal, no sanitizer report, no hang), and every file
// of the board is compared before and after: only what a program changes by
// design may differ, and a damaged file is never made worse.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bank_business_fixture.h"
#include "interbbs_boards.h"
#include "support/fake_clock.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace hostile_files_e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::PtyOptions;
using testing_support::PtyProcess;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;
using Bytes = std::vector<uint8_t>;

const std::string kBin = TOLVANE_BIN_DIR;
using testing_support::kFakeTimeLibrary;
// The door's day: the configuration's maintenance date, so only /M runs it.
const char* kDoorTime = "@2026-01-05 10:00:00";
// The maintenance pauses for every account; a fast clock keeps a few
// thousand of them short.
const char* kMaintenanceTime = "@2026-01-06 09:00:00 x200";
// Each run: time to come up and quit, then to end after a hang-up.
constexpr auto kRunLimit = std::chrono::seconds(25);
constexpr int kEndLimitMs = 15000;

enum class Program { Door, DoorSbbs, DoorDoorSys, FarlinkInbound, Maintenance };
const char* ProgramName(Program p) {
  switch (p) {
    case Program::Door: return "door";
    case Program::DoorSbbs: return "door /HOST:SBBS";
    case Program::DoorDoorSys: return "door /HOST:DOORSYS";
    case Program::FarlinkInbound: return "farlink INBOUND";
    case Program::Maintenance: return "tolvane /M";
  }
  return "?";
}
const Program kPrograms[] = {Program::Door, Program::DoorSbbs, Program::DoorDoorSys, Program::FarlinkInbound,
                             Program::Maintenance};
bool IsDoor(Program p) { return p == Program::Door || p == Program::DoorSbbs || p == Program::DoorDoorSys; }
// What hostsim writes on DOOR.SYS's password line; no run may show it.
const char* kPasswordStandIn = "NOT-A-PASSWORD";

enum class Shape { Empty, Random, OneShort, OneOver, Sparse, Directory, Unreadable };
const char* ShapeName(Shape s) {
  switch (s) {
    case Shape::Empty: return "empty";
    case Shape::Random: return "random bytes";
    case Shape::OneShort: return "one byte short";
    case Shape::OneOver: return "one byte over";
    case Shape::Sparse: return "large sparse";
    case Shape::Directory: return "directory";
    case Shape::Unreadable: return "unreadable";
  }
  return "?";
}
const Shape kShapes[] = {Shape::Empty,  Shape::Random,    Shape::OneShort,  Shape::OneOver,
                         Shape::Sparse, Shape::Directory, Shape::Unreadable};

// What a program may do to a file by design.
enum class Change {
  None,            // not a byte
  Append,          // records added at the end (over a partial record there)
  InPlace,         // whole records rewritten where they stand
  InPlaceOrAppend, // both
  Pack,            // records removed, the others kept whole and in order
  MaintenanceDate, // the configuration: LastMaintenanceDate alone
  ExitFields,      // EXITINFO.BBS: the four fields the door writes back
  MoveAway,        // an arrived packet or receipt: left as it is, or gone
};

struct DataFile {
  std::string name;    // path below the board's directory
  size_t record_size;  // 0 for a text file
  Change door, farlink, maintenance;
  size_t sparse_records;  // how large the sparse shape is, in records (bytes for text)
};

constexpr size_t kSparseBytes = 16u << 20;

const std::vector<DataFile>& Files() {
  static const std::vector<DataFile> files = {
      {"home/Tolvane.Cfg", 470, Change::None, Change::None, Change::MaintenanceDate, kSparseBytes / 470},
      {"home/Limits.Cfg", 103, Change::None, Change::None, Change::None, kSparseBytes / 103},
      // The maintenance visits every account: a few thousand are enough.
      {"home/Tolvane.Dat", 356, Change::InPlaceOrAppend, Change::InPlace, Change::InPlace, 3000},
      {"home/BankBook.Dat", 130, Change::Append, Change::None, Change::None, kSparseBytes / 130},
      {"home/BankMsg.Dat", 370, Change::InPlace, Change::Append, Change::Pack, kSparseBytes / 370},
      {"home/Farlink.Cfg", 0, Change::None, Change::None, Change::None, kSparseBytes},
      {"home/Farlink.Dat", 678, Change::None, Change::InPlace, Change::Pack, kSparseBytes / 678},
      {"node1/DORINFO1.DEF", 0, Change::None, Change::None, Change::None, kSparseBytes},
      {"node1/EXITINFO.BBS", 2363, Change::ExitFields, Change::None, Change::None, kSparseBytes / 2363},
      {"node2/DOOR32.SYS", 0, Change::None, Change::None, Change::None, kSparseBytes},
      {"node3/DOOR.SYS", 0, Change::None, Change::None, Change::None, kSparseBytes},
      {"inbound/4660.XFR", 678, Change::None, Change::MoveAway, Change::None, kSparseBytes / 678},
      {"inbound/22136.RET", 678, Change::None, Change::MoveAway, Change::None, kSparseBytes / 678},
      {"home/Farlink.Ldg", 696, Change::None, Change::InPlaceOrAppend, Change::Pack, kSparseBytes / 696},
      // A journal left behind is finished or kept, never changed.
      {"home/Tolvane.Jnl", 0, Change::None, Change::None, Change::None, kSparseBytes},
  };
  return files;
}

Change ChangeBy(const DataFile& f, Program p) {
  // Under another host's profile the door writes nothing in any node's
  // directory (it would write MODUSER.DAT only for a deposit or withdrawal).
  if (p == Program::DoorSbbs || p == Program::DoorDoorSys) return f.name.starts_with("node") ? Change::None : f.door;
  return p == Program::Door ? f.door : p == Program::FarlinkInbound ? f.farlink : f.maintenance;
}

// The board: board 1 "Alpha BBS" of a two-board network, its accounts, a
// bank book, messages read and unread, a pending transfer whose receipt
// has arrived, an acknowledged one, a packet from board 2, drop files.
struct HostileBoard {
  TempDir dir;
  std::string root = dir.path();
  interbbs_e2e::Board board = interbbs_e2e::MakeBoard(
      root, "Alpha BBS", 10,
      {{"Bob Jones", 10, 20, 10, 1}, {"Ann Smith", 30, 40, 10, 2}, {"Joe", 50, 60, 10, 3}});

  HostileBoard() {
    // Two bank book entries and three messages, patterned so that a byte
    // out of place shows.
    WriteBytes(board.home + "BankBook.Dat", Patterned(2, 130, 0x30, {}));
    WriteBytes(board.home + "BankMsg.Dat", Patterned(3, 370, 0x40, {{81, {1, 0, 1}}}));
    // Pending: Ann's 10 minutes to JOE on board 2 (its receipt is in the
    // inbound, refused), and an acknowledged transfer.
    Bytes pending = interbbs_e2e::TransferBytes("ANN SMITH", "JOE", 10, 0, 0x5678);
    Bytes done = interbbs_e2e::TransferBytes("BOB JONES", "AMY", 0, 5, -1);
    pending.insert(pending.end(), done.begin(), done.end());
    WriteBytes(board.home + "Farlink.Dat", pending);
    Bytes receipt = interbbs_e2e::TransferBytes("ANN SMITH", "JOE", 10, 0, 0x5678);
    Swap(receipt);
    WriteBytes(root + "/inbound/22136.RET", receipt);
    // Board 2's Amy sends Joe 5 minutes.
    Bytes packet = interbbs_e2e::TransferBytes("JOE", "AMY", 5, 0, 0x1234);
    Swap(packet);
    WriteBytes(root + "/inbound/4660.XFR", packet);
    // The ledger: Amy's earlier 3 minutes to Joe, applied, its receipt
    // 9999.RET posted; kind, state, verdict, 05-Jan-2026, the name.
    Bytes ledger = testing_support::Hex("01 03 01 255c 08 393939392e524554 00000000");
    Bytes earlier = interbbs_e2e::TransferBytes("JOE", "AMY", 3, 0, 0x270F);
    Swap(earlier);
    ledger.insert(ledger.end(), earlier.begin(), earlier.end());
    WriteBytes(board.home + "Farlink.Ldg", ledger);
    for (const char* node : {"/node1", "/node2", "/node3"}) fs::create_directories(root + node);
    EXPECT_TRUE(door_drop(root + "/node1", {}));
    EXPECT_TRUE(door_drop(root + "/node2", {"--host", "sbbs", "--user", root + "/sbbs.user"}));
    EXPECT_TRUE(door_drop(root + "/node3", {"--host", "doorsys"}));
  }

  static bool door_drop(const std::string& drop, const std::vector<std::string>& host) {
    std::vector<std::string> argv = {kBin + "/hostsim", "write", drop, "--name", "Ann Smith", "--security", "10",
                                     "--port", "1", "--minutes", "45", "--kbytes", "300"};
    argv.insert(argv.end(), host.begin(), host.end());
    PtyProcess write({.argv = argv, .raw = true});
    auto status = write.WaitForExit(10000);
    return status && status->exited && status->code == 0;
  }

  // Patterned: count records of size bytes, record i filled with first+i,
  // the given offsets set per record.
  static Bytes Patterned(size_t count, size_t size, uint8_t first, const std::map<size_t, std::vector<uint8_t>>& set) {
    Bytes b;
    for (size_t i = 0; i < count; ++i) {
      Bytes r(size, static_cast<uint8_t>(first + i));
      for (const auto& [at, values] : set) r[at] = values[i];
      b.insert(b.end(), r.begin(), r.end());
    }
    return b;
  }
  // Swap: the record's ends exchanged (boards, addresses, users), as the
  // other board sends it.
  static void Swap(Bytes& r) {
    std::swap_ranges(r.begin() + 81, r.begin() + 83, r.begin() + 83);
    std::swap_ranges(r.begin() + 85, r.begin() + 341, r.begin() + 341);
    std::swap_ranges(r.begin() + 597, r.begin() + 633, r.begin() + 633);
  }
};

// Snapshot: every entry below the board: the bytes of regular files, and
// which paths are directories.
struct Entry {
  bool directory = false;
  Bytes bytes;
  mode_t mode = 0;
};
using Snapshot = std::map<std::string, Entry>;

// WholeFile: in one read, since the large sparse files run to megabytes.
Bytes WholeFile(const std::string& path, size_t size) {
  Bytes b(size);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  b.resize(std::fread(b.data(), 1, size, f));
  std::fclose(f);
  return b;
}

Snapshot Take(const std::string& root) {
  Snapshot s;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    Entry entry;
    entry.mode = st.st_mode & 07777;
    entry.directory = e.is_directory();
    if (e.is_regular_file()) entry.bytes = WholeFile(e.path().string(), static_cast<size_t>(st.st_size));
    s[rel] = std::move(entry);
  }
  return s;
}

// Shaped: writes the damaged form of a file, the board's good file given.
void Shaped(const std::string& path, const DataFile& f, Shape shape, const Bytes& good, uint32_t seed) {
  fs::remove_all(path);
  const size_t unit = f.record_size ? f.record_size : std::max<size_t>(good.size(), 1);
  const size_t whole = f.record_size ? (good.size() / unit) * unit : good.size();
  Bytes b;
  switch (shape) {
    case Shape::Empty:
      break;
    case Shape::Random: {
      std::mt19937 random(seed);
      b.resize(whole + 7);
      for (auto& byte : b) byte = static_cast<uint8_t>(random());
      break;
    }
    case Shape::OneShort:
      b.assign(good.begin(), good.begin() + static_cast<long>(whole));
      if (!b.empty()) b.pop_back();
      break;
    case Shape::OneOver:
      b.assign(good.begin(), good.begin() + static_cast<long>(whole));
      b.push_back('Z');
      break;
    case Shape::Sparse: {
      WriteBytes(path, {});
      const size_t size = f.record_size ? f.sparse_records * f.record_size : f.sparse_records;
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
      return;
    }
    case Shape::Directory:
      fs::create_directory(path);
      return;
    case Shape::Unreadable:
      b = good;
      WriteBytes(path, b);
      ::chmod(path.c_str(), 0);
      return;
  }
  WriteBytes(path, b);
}

struct Outcome {
  bool ended = false;     // by itself or after the hang-up, within the limits
  bool exited = false;    // through exit(), not a signal
  int code = -1;
  int signal = 0;
  bool hung_up = false;   // the door was still running at the limit
  std::string message;    // the first line it gave the sysop
  std::string errors;     // standard error, whole
  std::string output;     // the terminal, whole
};

std::string FirstLine(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos) return line.substr(start);
  }
  return "";
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

std::string LastLine(const std::string& text) {
  std::string last;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!FirstLine(line).empty()) last = FirstLine(line);
  return last;
}

bool Root() { return ::geteuid() == 0; }

// RunProgram: one program over the board. A caller in the door answers the new
// caller's question with N and quits at the main menu with Q.
Outcome RunProgram(HostileBoard& b, Program program, bool as_nobody) {
  const std::string home = b.board.home;
  std::string fake_time = kDoorTime;
  if (program == Program::Maintenance) fake_time = kMaintenanceTime;
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> env = {
      {"TOLVN", home}, {"ASAN_OPTIONS", testing_support::AsanOptionsWithPreload()}};
  if (as_nobody) {
    // The clock library goes in after the change of user: loaded into
    // setpriv it would leave the run a clock that only root may read.
    argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", "/usr/bin/env",
            std::string("LD_PRELOAD=") + kFakeTimeLibrary, "FAKETIME=" + fake_time};
  } else {
    env.push_back({"LD_PRELOAD", kFakeTimeLibrary});
    env.push_back({"FAKETIME", fake_time});
  }
  switch (program) {
    case Program::Door:
      argv.insert(argv.end(), {kBin + "/tolvane", "/D:" + b.root + "/node1", "/N:1"});
      break;
    case Program::DoorSbbs:
      argv.insert(argv.end(), {kBin + "/tolvane", "/D:" + b.root + "/node2", "/N:2", "/HOST:SBBS", "/BANK:100",
                               "/CREDITS:10485760"});
      break;
    case Program::DoorDoorSys:
      argv.insert(argv.end(), {kBin + "/tolvane", "/D:" + b.root + "/node3", "/N:3", "/HOST:DOORSYS"});
      break;
    case Program::FarlinkInbound:
      argv.insert(argv.end(), {kBin + "/farlink", "INBOUND"});
      break;
    case Program::Maintenance:
      argv.insert(argv.end(), {kBin + "/tolvane", "/M"});
      break;
  }
  PtyProcess p(PtyOptions{.argv = argv,
                          .env = env,
                          .working_directory = home,
                          .raw = true,
                          .separate_stderr = true});
  Outcome o;
  bool answered = false, quit = false;
  // The door colours each character apart, so its texts are read from a
  // terminal emulator's screen rather than from the bytes.
  testing_support::VtermScreen live;
  auto last_press = std::chrono::steady_clock::now() - std::chrono::seconds(5);
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  while (p.Running() && std::chrono::steady_clock::now() < deadline) {
    p.ReadSome(100);
    if (!IsDoor(program)) continue;
    live.Feed(p.TakeOutput());
    const auto now = std::chrono::steady_clock::now();
    if (!quit && testing_support::ScreenContains(live, "Make A Transaction")) {
      quit = p.Write("Q");
    } else if (!answered && testing_support::ScreenContains(live, "\"Rob the Bank\" feature? ")) {
      answered = p.Write("n");
    } else if (testing_support::ScreenContains(live, "Press A Key") && now - last_press > std::chrono::seconds(1)) {
      last_press = now;
      p.Write("\r");
    }
  }
  if (p.Running()) {
    o.hung_up = true;
    p.HangUp();
  }
  auto status = p.WaitForExit(kEndLimitMs);
  o.ended = status.has_value();
  if (status) {
    o.exited = status->exited;
    o.code = status->code;
    o.signal = status->signal;
  }
  o.errors = p.ErrorOutput();
  o.output = p.Output();
  // The maintenance starts with its banner; its last line says how it
  // ended.
  o.message = program == Program::Maintenance ? LastLine(o.errors) : FirstLine(o.errors);
  if (o.message.empty() || program != Program::Maintenance) {
    // What the caller's screen showed last.
    testing_support::VtermScreen screen;
    // The door speaks code page 437 to its caller; farlink writes UTF-8.
    if (program == Program::FarlinkInbound)
      screen.FeedUtf8(o.output);
    else
      screen.Feed(o.output);
    std::string shown;
    for (int row = screen.rows(); row >= 1 && shown.empty(); --row) shown = FirstLine(screen.RowText(row));
    if (quit) shown = "quit at the main menu";
    if (!shown.empty()) o.message += (o.message.empty() ? "" : " / ") + std::string("screen: ") + shown;
  }
  if (o.message.empty()) o.message = "(nothing shown)";
  return o;
}

// Checks one file against what the program may change; returns what went
// wrong, or nothing.
std::string Compare(const std::string& /*name*/, const Entry* before, const Entry* after, size_t record, Change change) {
  if (!before && !after) return "";
  if (!before) return "";  // created by design (a bank book, a receipt, netmail)
  if (!after) return change == Change::MoveAway ? "" : "removed";
  if (before->directory || after->directory)
    return before->directory == after->directory ? "" : "turned into or out of a directory";
  const Bytes& a = before->bytes;
  const Bytes& z = after->bytes;
  if (a == z) return "";
  const size_t unit = record ? record : 1;
  const size_t whole = (a.size() / unit) * unit;
  const bool tail_kept = z.size() >= a.size() && std::equal(a.begin() + static_cast<long>(whole), a.end(),
                                                            z.begin() + static_cast<long>(whole));
  auto prefix_kept = [&](size_t n) { return z.size() >= n && std::equal(a.begin(), a.begin() + static_cast<long>(n), z.begin()); };
  switch (change) {
    case Change::None:
    case Change::MoveAway:
      return "changed";
    case Change::Append:
      if (!prefix_kept(whole)) return "a whole record changed";
      if (z.size() == a.size()) return tail_kept ? "" : "its partial record was overwritten";
      if (record && z.size() % record) return "records no longer start at their boundaries";
      return "";
    case Change::InPlace:
      if (z.size() != a.size()) return "its size changed";
      if (!tail_kept) return "its partial record changed";
      return "";
    case Change::InPlaceOrAppend:
      if (z.size() < whole) return "records were lost";
      if (z.size() == a.size()) return tail_kept ? "" : "its partial record changed";
      if (record && z.size() % record) return "records no longer start at their boundaries";
      return "";
    case Change::Pack: {
      if (z.size() % record) return "packed into a partial record";
      // Every record left was a whole record before, in the same order.
      size_t at = 0;
      for (size_t i = 0; i < z.size(); i += record) {
        while (at + record <= whole && !std::equal(z.begin() + static_cast<long>(i),
                                                   z.begin() + static_cast<long>(i + record),
                                                   a.begin() + static_cast<long>(at)))
          at += record;
        if (at + record > whole) return "a record was changed by the pack";
        at += record;
      }
      return "";
    }
    case Change::MaintenanceDate:
      if (z.size() != a.size()) return "its size changed";
      for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != z[i] && (i < 82 || i > 102)) return "a byte other than the maintenance date changed";
      return "";
    case Change::ExitFields:
      if (z.size() != a.size()) return "its size changed";
      for (size_t i = 0; i < a.size(); ++i) {
        const bool field = (i >= 717 && i < 723) || (i >= 1293 && i < 1295) || (i >= 1305 && i < 1307);
        if (a[i] != z[i] && !field) return "a byte the door does not own changed at " + std::to_string(i);
      }
      return "";
  }
  return "?";
}

class HostileFiles : public ::testing::TestWithParam<size_t> {};

// The matrix line of one run, printed for the sysop's reading and the
// record: file, shape, program, exit code, message.
std::string MatrixLine(const DataFile& f, Shape s, Program p, const Outcome& o) {
  std::ostringstream line;
  line << f.name << " | " << ShapeName(s) << " | " << ProgramName(p) << " | ";
  if (!o.ended) line << "did not end";
  else if (!o.exited) line << "signal " << o.signal;
  else line << "exit " << o.code;
  if (o.hung_up) line << " after hang-up";
  line << " | " << o.message;
  return line.str();
}

TEST_P(HostileFiles, EveryRunEndsCleanlyAndNoFileIsMadeWorse) {
  const DataFile& f = Files()[GetParam()];
  for (Shape shape : kShapes) {
    for (Program program : kPrograms) {
      SCOPED_TRACE(std::string(ShapeName(shape)) + " " + f.name + ", " + ProgramName(program));
      const bool unreadable = shape == Shape::Unreadable;
      HostileBoard b;
      const std::string path = b.root + "/" + f.name;
      // A journal stands on the board only when it is the file tested:
      // every run finishes a whole one and removes it. This one has no
      // steps: "TOLVJNL1", 0 steps, its CRC.
      if (f.name == "home/Tolvane.Jnl") WriteBytes(path, testing_support::Hex("544f4c564a4e4c31 00000000 38e19b33"));
      const Bytes good = ReadBytes(path);
      Shaped(path, f, shape, good, static_cast<uint32_t>(GetParam() * 7 + 1));
      if (unreadable && Root()) {
        // Root reads any file: the run is a user's, who owns the rest of
        // the board.
        for (const auto& e : fs::recursive_directory_iterator(b.root))
          if (e.path() != path) ::chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
        ::chmod(b.root.c_str(), 0777);
      }
      const Snapshot before = Take(b.root);
      const Outcome o = RunProgram(b, program, unreadable && Root());
      const Snapshot after = Take(b.root);
      std::printf("hostile: %s\n", MatrixLine(f, shape, program, o).c_str());

      EXPECT_TRUE(o.ended) << "the run did not end\n" << o.output << o.errors;
      EXPECT_TRUE(o.exited) << "ended by signal " << o.signal << "\n" << o.errors;
      for (const char* report : {"runtime error:", "AddressSanitizer", "LeakSanitizer"})
        EXPECT_EQ(o.errors.find(report), std::string::npos) << o.errors;
      EXPECT_EQ((o.output + o.errors).find(kPasswordStandIn), std::string::npos);
      if (const auto log = after.find("home/TOLVANE.LOG"); log != after.end()) {
        const std::string text(log->second.bytes.begin(), log->second.bytes.end());
        EXPECT_EQ(text.find(kPasswordStandIn), std::string::npos);
      }
      // A program that ends with an error code says why, naming the file.
      if (o.exited && o.code != 0) {
        EXPECT_NE(Lower(o.errors).find(Lower(fs::path(f.name).filename().string())), std::string::npos)
            << "exit " << o.code << " without naming " << f.name << ":\n" << o.errors;
      }

      if (unreadable) {
        auto it = after.find(f.name);
        EXPECT_TRUE(it != after.end() && it->second.mode == 0) << "the unreadable file's mode changed";
      }
      std::vector<std::string> names;
      for (const auto& [name, entry] : before) names.push_back(name);
      for (const auto& [name, entry] : after)
        if (!before.count(name)) names.push_back(name);
      for (const std::string& name : names) {
        const auto* known = [&]() -> const DataFile* {
          for (const DataFile& d : Files())
            if (d.name == name) return &d;
          return nullptr;
        }();
        Change change = Change::None;
        size_t record = 0;
        if (known) {
          change = ChangeBy(*known, program);
          record = known->record_size;
        } else if (name == "home/TOLVANE.LOG") {
          change = Change::Append;
        }
        auto b_it = before.find(name);
        auto a_it = after.find(name);
        const std::string fault = Compare(name, b_it == before.end() ? nullptr : &b_it->second,
                                          a_it == after.end() ? nullptr : &a_it->second, record, change);
        EXPECT_EQ(fault, "") << name;
        // A damaged arrival that leaves the inbound keeps its bytes
        // somewhere on the board (a .BAD file): it is never lost.
        if (known && change == Change::MoveAway && a_it == after.end() && name == f.name &&
            !b_it->second.bytes.empty() && shape != Shape::Unreadable) {
          bool kept = false;
          for (const auto& [other, entry] : after)
            kept |= !before.count(other) && entry.bytes == b_it->second.bytes;
          EXPECT_TRUE(kept) << name << " left the inbound and its bytes are nowhere";
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachDataFile, HostileFiles, ::testing::Range<size_t>(0, Files().size()),
                         [](const ::testing::TestParamInfo<size_t>& file) {
                           std::string n = fs::path(Files()[file.param].name).filename().string();
                           std::replace(n.begin(), n.end(), '.', '_');
                           return n;
                         });

}  // namespace
}  // namespace hostile_files_e2e
