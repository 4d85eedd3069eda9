/*
 * Builds a small board on disk: a directory with a node1 directory in it, a configuration, a
 * limits table and a user file with three accounts. The directories come first because the files
 * are written into them, and a directory that cannot be made ends the work with an error text
 * before a file is touched. The accounts use levels that have their own rows in the limits table.
 */
#include "demo/demo_board.h"

#include "host/file.h"
#include "host/file_status.h"
#include "host/path.h"
#include "records/configuration.h"
#include "records/configuration_file.h"
#include "records/limits.h"
#include "records/limits_file.h"
#include "records/user_account.h"
#include "records/user_file.h"

namespace demo {

namespace {

// One daily figure serves both directions: time_per_day 120 allows 120 minutes of deposits and 120
// of withdrawals, and kbytes_per_day works alike.
records::LimitsEntry Level(int32_t level, uint16_t max_time, uint16_t max_kbytes, uint16_t time_per_day,
                           uint16_t kbytes_per_day, uint16_t block_cost) {
  records::LimitsEntry e;
  e.SecurityLevel = level;
  e.MaxTimeBalance = max_time;
  e.MaxKbyteBalance = max_kbytes;
  e.MaxTimeDepositPerDay = time_per_day;
  e.MaxTimeWithdrawalPerDay = time_per_day;
  e.MaxKbyteDepositPerDay = kbytes_per_day;
  e.MaxKbyteWithdrawalPerDay = kbytes_per_day;
  e.BlockCost = block_cost;
  return e;
}

}  // namespace

std::string CreateDemoBoard(const std::string& directory, const host::DateTime& today) {
  const std::string dir = host::AppendSeparator(directory);
  for (const std::string& d : {dir, dir + "node1"}) {
    if (d.empty()) continue;
    // A directory that already exists is accepted, so the demo can be created again over an
    // earlier one.
    if (const host::FileResult made = host::MakeDirectory(d); !made.Ok() && !made.IsTargetExists())
      return "cannot create " + d + ": " + host::ErrorText(made.ErrorNumber());
  }

  records::ConfigurationRecord config = records::DefaultConfiguration(today);
  config.BbsName = "Demo Board";
  config.SysOpName = "Demo Sysop";
  config.LogfilePath = dir + "TOLVANE.LOG";
  config.ShowSuccessRate = 1;
  records::CreateConfiguration(records::ConfigurationPath(dir), config);

  // Highest level first, as setdesk keeps the table: the sysop, regular
  // callers, new callers, and the lowest level a board gives.
  records::LimitsTable table{};
  // Four rows are filled; the rest of the table keeps the zeros of its initializer, and security
  // level 0 marks an unused row.
  table[0] = Level(255, 9999, 60000, 999, 9999, 5);
  table[1] = Level(100, 600, 10000, 120, 2000, 10);
  table[2] = Level(50, 300, 5000, 60, 1000, 15);
  table[3] = Level(10, 120, 2000, 30, 500, 20);
  records::WriteLimitsTable(dir + std::string(records::LimitsFileName), table);

  struct Demo {
    const char* name;
    uint16_t time, kbytes, level;
    bool robbery;
  } accounts[] = {
      {"Ann Smith", 120, 3000, 100, true},
      {"Bob Jones", 45, 800, 50, true},
      {"Joanne Brown", 10, 150, 10, false},
  };
  std::string users = dir + std::string(records::UserFileName);
  host::RecordFile file = host::RecordFile::Create(users, records::UserAccount::kSize);
  for (const Demo& d : accounts) {
    records::UserAccount a = records::NewDoorAccount(d.name, d.level, d.robbery);
    a.TimeBalance = d.time;
    a.KbyteBalance = d.kbytes;
    records::AppendAccount(file, a);
  }
  return "";
}

}  // namespace demo
