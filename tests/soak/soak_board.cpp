/*
 * Lays out two boards on disk for the soak and reads their data files back for its checks.
 * MakeBoards decides who has an account and who calls, then has WriteBoard write the files of each
 * board. The readers cut each file into fixed-size records and decode fields at byte offsets
 * within them. They pass over an incomplete record at the end, which PartialFiles reports instead.
 */
#include "soak/soak_board.h"

#include <algorithm>
#include <filesystem>

#include "e2e/bank_business_fixture.h"
#include "support/date_time.h"
#include "support/record_bytes.h"
#include "support/temp_dir.h"

namespace soak {

namespace fs = std::filesystem;
using testing_support::Counted;
using testing_support::PutCounted;
using testing_support::ReadBytes;
using testing_support::S32;
using testing_support::U16;
using testing_support::WriteBytes;
using testing_support::WriteText;

namespace {

// Sizes in bytes. The first two are those of a whole file, the others of one record in a file that
// may hold many. The readers' offsets count from the start of a record, so a change of layout must
// be made in both places.
constexpr size_t kConfigurationSize = 470;
constexpr size_t kLimitsSize = 14 * 103;
constexpr size_t kAccountSize = 356;
constexpr size_t kBankBookSize = 130;
constexpr size_t kMessageSize = 370;
constexpr size_t kTransactionSize = 678;

// A missing file reads as empty, so the readers return an empty list for a file that no program
// has created yet.
std::vector<uint8_t> FileBytes(const std::string& path) {
  if (!fs::exists(path)) return {};
  return ReadBytes(path);
}

// The home path ends in a slash because file names are appended to it directly; inbound and
// netmail do not. The directories must exist before the first file is written.
Board WriteBoard(const std::string& dir, const std::string& bbs_name, const std::vector<AccountSeed>& accounts) {
  Board b{dir, dir + "/home/", dir + "/inbound", dir + "/netmail"};
  for (const char* sub : {"home", "inbound", "netmail"}) fs::create_directories(dir + "/" + sub);
  // No interest, so that the maintenance moves no money; no wait spinner,
  // so that the door charges no minute ticks and every change to the
  // session's allowance is a bank transaction.
  // Today's date, so that no door start runs the daily maintenance: the
  // soak runs it with /M.
  std::vector<uint8_t> config = bank_business_e2e::ConfigurationBytes(testing_support::TodayText(), 0, 0);
  PutCounted(config, 164, bbs_name);  // BbsName
  config[450] = 0;                    // FlashingPrompts
  WriteBytes(b.home + "Tolvane.Cfg", config);
  // level, max time, max kbytes, time withdrawal/day, kbyte withdrawal/day,
  // kbyte deposit/day, time deposit/day, block cost
  WriteBytes(b.home + "Limits.Cfg",
             bank_business_e2e::LimitsBytes({{kRichLevel.level, kRichLevel.max_time, kRichLevel.max_kbytes, 65535,
                                              65535, 65535, 65535, kRichLevel.block_cost},
                                             {kPlainLevel.level, kPlainLevel.max_time, kPlainLevel.max_kbytes, 2000,
                                              3000, 3000, 2000, kPlainLevel.block_cost}}));
  std::vector<testing_support::Account> records;
  for (const AccountSeed& a : accounts) records.push_back({a.name, a.kbytes, a.time, a.level, 0});
  WriteBytes(b.home + "Tolvane.Dat", testing_support::AccountBytes(records));
  // Two directories and the network's name come first, then four lines for each board. Both boards
  // get the same list and differ only in their directories.
  WriteText(b.home + "Farlink.Cfg", b.inbound + "\r\n" + b.netmail +
                                        "\r\nTolvane network\r\n"
                                        "1\r\nAlpha BBS\r\n2:250/10\r\n-\r\n"
                                        "2\r\nBeta BBS\r\n2:250/20\r\n-\r\n");
  return b;
}

}  // namespace

// Fills the lists first, because WriteBoard writes the accounts it is given at that moment. Two
// nodes give board A six accounts: two for each node and the two passive ones. The callers of node
// n stand at index n - 1, where RunNode looks them up.
Boards MakeBoards(const std::string& root, int nodes, const std::string& bin_dir) {
  Boards boards;
  for (int node = 1; node <= nodes; ++node) {
    const std::string n = std::to_string(node);
    boards.a_accounts.push_back({"Ann Node" + n, 600, 300, kPlainLevel.level});
    boards.a_accounts.push_back({"Rich Node" + n, 60000, 64000, kRichLevel.level});
    // The third caller of each node is new: the door creates his account.
    boards.callers.push_back({{"Ann Node" + n, kPlainLevel.level},
                              {"Rich Node" + n, kRichLevel.level},
                              {"Newcomer Node" + n, kPlainLevel.level}});
  }
  // Victims and recipients who never call; Rita stands near the top of
  // the 16-bit balances, where a failed robbery's gain must be cut.
  boards.a_accounts.push_back({"Vic Passive", 500, 200, kPlainLevel.level});
  boards.a_accounts.push_back({"Rita Passive", 65000, 65300, kRichLevel.level});
  boards.passive = {"Vic Passive", "Rita Passive"};
  // Joe is near his maximum, so some transfers to him are refused.
  boards.b_accounts = {{"Joe Beta", 7000, 4000, kPlainLevel.level}, {"Kim Beta", 100, 100, kPlainLevel.level}};
  // The last name has no account on board B, so transfers to an unknown user are tried too.
  boards.b_recipients = {"Joe Beta", "Kim Beta", "Nobody Home"};

  boards.a = WriteBoard(root + "/a", "Alpha BBS", boards.a_accounts);
  boards.b = WriteBoard(root + "/b", "Beta BBS", boards.b_accounts);
  // Only board A gets the program. The copy throws if the target already exists, so root must be a
  // fresh directory.
  fs::copy_file(bin_dir + "/farlink", boards.a.home + "farlink");
  fs::permissions(boards.a.home + "farlink", fs::perms::owner_all);
  return boards;
}

// A file of 800 bytes gives two accounts (712 bytes); the remaining 88 are skipped.
std::vector<AccountRecord> ReadAccounts(const Board& board) {
  std::vector<AccountRecord> out;
  const std::vector<uint8_t> b = FileBytes(board.home + "Tolvane.Dat");
  for (size_t at = 0; at + kAccountSize <= b.size(); at += kAccountSize)
    out.push_back({Counted(b, at + 81), U16(b, at + 337), U16(b, at + 339)});
  return out;
}

std::vector<BankBookEntry> ReadBankBook(const Board& board) {
  std::vector<BankBookEntry> out;
  const std::vector<uint8_t> b = FileBytes(board.home + "BankBook.Dat");
  // Starts at the second record, so the first is never returned as an entry: 390 bytes give two
  // entries, and 130 give none.
  for (size_t at = kBankBookSize; at + kBankBookSize <= b.size(); at += kBankBookSize)
    out.push_back({testing_support::U32(b, at + 81), Counted(b, at + 97), U16(b, at + 85), U16(b, at + 87),
                   U16(b, at + 89), U16(b, at + 91)});
  return out;
}

std::vector<MessageEntry> ReadMessages(const Board& board) {
  std::vector<MessageEntry> out;
  const std::vector<uint8_t> b = FileBytes(board.home + "BankMsg.Dat");
  for (size_t at = 0; at + kMessageSize <= b.size(); at += kMessageSize)
    out.push_back({b[at + 81] != 0, Counted(b, at + 86), Counted(b, at + 127), Counted(b, at + 208),
                   Counted(b, at + 289)});
  return out;
}

// Keeps the raw 678 bytes of each record beside the decoded fields, so that whole records can be
// compared. The 32-bit value at 674 takes up the last four bytes.
std::vector<PendingRecord> ReadPending(const Board& board) {
  std::vector<PendingRecord> out;
  const std::vector<uint8_t> b = FileBytes(board.home + "Farlink.Dat");
  for (size_t at = 0; at + kTransactionSize <= b.size(); at += kTransactionSize)
    out.push_back({std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + kTransactionSize)),
                   S32(b, at + 674), U16(b, at + 669), U16(b, at + 671), Counted(b, at + 633)});
  return out;
}

TransactionFile ReadTransactionFile(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return {};
  const std::vector<uint8_t> b = ReadBytes(path);
  // The exact size is required before any field is read, as the offsets reach to the end of the
  // record. A missing file or one of another size gives a default result.
  if (b.size() != kTransactionSize) return {};
  return {true, S32(b, 674), b[673], U16(b, 669), U16(b, 671), Counted(b, 633)};
}

// Files that do not exist are skipped, and an empty record file counts as whole.
std::vector<std::string> PartialFiles(const Board& board) {
  const std::pair<const char*, size_t> files[] = {
      {"Tolvane.Cfg", kConfigurationSize}, {"Limits.Cfg", kLimitsSize},     {"Tolvane.Dat", kAccountSize},
      {"BankBook.Dat", kBankBookSize},     {"BankMsg.Dat", kMessageSize},   {"Farlink.Dat", kTransactionSize}};
  std::vector<std::string> out;
  for (const auto& [name, record] : files) {
    const std::string path = board.home + name;
    std::error_code ec;
    if (!fs::exists(path, ec)) continue;
    const uintmax_t size = fs::file_size(path, ec);
    // The record size also picks the rule, which works while no other file has records of 470 or
    // 1442 bytes. An account file of 712 bytes passes, one of 713 is reported.
    const bool whole = record == kConfigurationSize || record == kLimitsSize ? size == record : size % record == 0;
    if (ec || !whole) out.push_back(board.dir + ": " + name + " (" + std::to_string(size) + " bytes)");
  }
  return out;
}

// Compares the suffix without regard to case but returns names as they are spelled on disk. A
// directory that cannot be opened gives an empty list.
std::vector<std::string> FileNames(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().filename().string();
    // A shorter name would make the subtraction below wrap round.
    if (name.size() < suffix.size()) continue;
    std::string tail = name.substr(name.size() - suffix.size());
    std::transform(tail.begin(), tail.end(), tail.begin(), ::toupper);
    std::string want = suffix;
    std::transform(want.begin(), want.end(), want.begin(), ::toupper);
    if (tail == want) out.push_back(name);
  }
  // Directory order is unspecified, so sorting keeps the results comparable.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace soak
