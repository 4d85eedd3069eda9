#pragma once
// The two boards of the soak and what the checks read back from their
// files. Board A ("Alpha BBS", 2:250/10) is where the nodes run the door;
// board B ("Beta BBS", 2:250/20) only receives interBBS transfers. Every
// file is written byte by byte at the offsets of its layout, and read back
// the same way: nothing here goes through the programs' own encoders.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace soak {

// Limits the soak gives its two security levels.
struct LevelLimits {
  uint16_t level;
  uint16_t max_time, max_kbytes;  // balances
  uint16_t block_cost;            // minutes per 50 kbytes
};
inline constexpr LevelLimits kPlainLevel{10, 5000, 8000, 10};
inline constexpr LevelLimits kRichLevel{20, 65535, 65535, 25};

struct AccountSeed {
  std::string name;
  uint16_t kbytes = 0, time = 0, level = 10;
};

struct Board {
  std::string dir;      // everything of the board
  std::string home;     // the door's home directory, ended by "/"
  std::string inbound;  // where the mailer leaves files
  std::string netmail;  // the *.MSG netmail directory
};

// A caller who calls one node only: a caller is never logged on twice.
struct Caller {
  std::string name;
  uint16_t level = 10;
};

struct Boards {
  Board a, b;
  std::vector<AccountSeed> a_accounts, b_accounts;  // as written at the start
  std::vector<std::vector<Caller>> callers;         // callers[node - 1]
  std::vector<std::string> passive;                 // accounts on A that never call
  std::vector<std::string> b_recipients;            // names typed for board B
};

// MakeBoards: both boards under root, for nodes 1..nodes. The door's
// "Farlink.Exe" is a copy of the farlink binary in A's home directory.
Boards MakeBoards(const std::string& root, int nodes, const std::string& bin_dir);

// What the files of a board hold at the end.
struct AccountRecord {
  std::string name;
  uint16_t kbytes = 0, time = 0;
};
std::vector<AccountRecord> ReadAccounts(const Board& board);

struct BankBookEntry {
  uint32_t owner = 0;  // name hash of the owner's name in capitals
  std::string action;
  uint16_t dk = 0, wk = 0, dt = 0, wt = 0;
};
// ReadBankBook: the entries from record 1 on (record 0 is the book's own).
std::vector<BankBookEntry> ReadBankBook(const Board& board);

struct MessageEntry {
  bool read = false;
  std::string sender, first, second, third;
};
std::vector<MessageEntry> ReadMessages(const Board& board);

// A pending interBBS transfer record of "Farlink.Dat" (678 bytes).
struct PendingRecord {
  std::string bytes;  // all 678, the key of a transfer
  int32_t id = 0;
  uint16_t minutes = 0, kbytes = 0;
  std::string to_user;
};
std::vector<PendingRecord> ReadPending(const Board& board);
// ReadTransactionFile: a packet or receipt; nothing when it is not one
// whole record.
struct TransactionFile {
  bool ok = false;
  int32_t id = 0;
  uint8_t accepted = 0;
  uint16_t minutes = 0, kbytes = 0;
  std::string to_user;  // on a receipt, the caller who sent the transfer
};
TransactionFile ReadTransactionFile(const std::string& path);

// WholeRecords: every data file of the board whose size is not a whole
// number of its records, as "name (size bytes)".
std::vector<std::string> PartialFiles(const Board& board);

// FileNames: regular files in dir whose name ends (in any case) with suffix.
std::vector<std::string> FileNames(const std::string& dir, const std::string& suffix);

}  // namespace soak
