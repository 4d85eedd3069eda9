#pragma once
// Two boards of an interBBS network in temporary directories, for the
// end-to-end tests of a transfer between them: the home directory of each
// with its configuration, limits, accounts and network list, the inbound and
// netmail directories; the real programs are run through the program
// runner (support/program_runner.h). Every file is
// written byte by byte at the offsets of its layout, nothing through the
// programs' own encoders.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bank_business_fixture.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"

namespace interbbs_e2e {

using bank_business_e2e::Account;
using bank_business_e2e::AccountBytes;
using bank_business_e2e::Counted;
using bank_business_e2e::PutCounted;
using bank_business_e2e::S32;
using bank_business_e2e::U16;
using testing_support::DirectoryNames;
using testing_support::FindTool;
using testing_support::RunningProgram;
using testing_support::RunProgram;

namespace fs = std::filesystem;

struct Board {
  std::string dir;       // everything of the board
  std::string home;      // the door's home directory, with a separator
  std::string inbound;   // where the mailer leaves received files
  std::string netmail;   // the *.MSG netmail directory
  uint16_t node = 0;     // 2:250/<node>
};

// MakeBoard: the board's directories and files. The network list names
// board 1 "Alpha BBS" 2:250/10 and board 2 "Beta BBS" 2:250/20.
// last_maintenance (MM-DD-YYYY) is today for a door that must not run its
// daily maintenance.
inline Board MakeBoard(const std::string& dir, const std::string& bbs_name, uint16_t node,
                       const std::vector<Account>& accounts, const std::string& last_maintenance = "01-05-2026") {
  Board b{dir, dir + "/home/", dir + "/inbound", dir + "/netmail", node};
  for (const char* sub : {"home", "inbound", "netmail"}) fs::create_directories(dir + "/" + sub);
  std::vector<uint8_t> config = bank_business_e2e::ConfigurationBytes(last_maintenance, 0, 0);
  PutCounted(config, 164, bbs_name);  // BbsName
  testing_support::WriteBytes(b.home + "Tolvane.Cfg", config);
  // Level 10: at most 1000 minutes and 1000 kbytes; level 0 has no entry
  // of its own and is refused by the processor.
  testing_support::WriteBytes(b.home + "Limits.Cfg",
                              bank_business_e2e::LimitsBytes({{10, 1000, 1000, 100, 1000, 1000, 100, 10}}));
  testing_support::WriteBytes(b.home + "Tolvane.Dat", AccountBytes(accounts));
  testing_support::WriteText(b.home + "Farlink.Cfg", b.inbound + "\r\n" + b.netmail +
                                                         "\r\nTolvane network\r\n"
                                                         "1\r\nAlpha BBS\r\n2:250/10\r\n-\r\n"
                                                         "2\r\nBeta BBS\r\n2:250/20\r\n-\r\n");
  return b;
}

// NameHash: CRC-32 bit by bit, reflected polynomial, start 0xFFFFFFFF and
// no final inversion.
inline uint32_t NameHash(const std::string& text) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : text) {
    crc ^= static_cast<unsigned char>(ch);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

// PacketNameOf: the low 16 bits of the identifier's absolute value.
inline std::string PacketNameOf(int32_t id) {
  const int64_t magnitude = id < 0 ? -int64_t{id} : id;
  return std::to_string(magnitude & 0xFFFF);
}

// TransferBytes: a 678-byte transaction record from board 1 to board 2.
inline std::vector<uint8_t> TransferBytes(const std::string& from_user, const std::string& to_user,
                                          uint16_t minutes, uint16_t kbytes, int32_t id) {
  std::vector<uint8_t> r(678, 0);
  const std::string header = "Tolvane InterBBS Transaction Records";
  std::fill(r.begin(), r.begin() + 80, ' ');
  std::copy(header.begin(), header.end(), r.begin());
  r[80] = 0x1A;
  bank_business_e2e::Put16(r, 81, 2);  // ToBoardNumber
  bank_business_e2e::Put16(r, 83, 1);  // FromBoardNumber
  PutCounted(r, 85, "2:250/20");
  PutCounted(r, 341, "2:250/10");
  PutCounted(r, 597, from_user);
  PutCounted(r, 633, to_user);
  bank_business_e2e::Put16(r, 669, minutes);
  bank_business_e2e::Put16(r, 671, kbytes);
  bank_business_e2e::Put32(r, 674, static_cast<uint32_t>(id));
  return r;
}

struct AccountOnFile {
  std::string name;
  uint16_t kbytes = 0, time = 0;
};
inline std::vector<AccountOnFile> AccountsOnFile(const Board& b) {
  std::vector<AccountOnFile> out;
  const std::vector<uint8_t> bytes = testing_support::ReadBytes(b.home + "Tolvane.Dat");
  for (size_t at = 0; at + 356 <= bytes.size(); at += 356)
    out.push_back({Counted(bytes, at + 81), U16(bytes, at + 337), U16(bytes, at + 339)});
  return out;
}

// MessageLines: first line of every internal message (BankMsg.Dat, 370-byte
// records: sender at 86, lines at 127, 208, 289), with its sender.
inline std::vector<std::string> MessageLines(const Board& b) {
  std::vector<std::string> out;
  if (!fs::exists(b.home + "BankMsg.Dat")) return out;
  const std::vector<uint8_t> bytes = testing_support::ReadBytes(b.home + "BankMsg.Dat");
  for (size_t at = 0; at + 370 <= bytes.size(); at += 370)
    out.push_back(Counted(bytes, at + 86) + ": " + Counted(bytes, at + 127) + " / " + Counted(bytes, at + 208));
  return out;
}

// Logged: a run of the program in cwd, its standard output and error
// appended to log, killed after `seconds`.
inline testing_support::ProgramOptions Logged(std::vector<std::string> argv, std::string cwd, std::string log,
                                              int seconds = 60) {
  return {.argv = std::move(argv),
          .working_directory = std::move(cwd),
          .log_file = std::move(log),
          .timeout_ms = seconds * 1000};
}

}  // namespace interbbs_e2e
