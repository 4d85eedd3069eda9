// The scheduler examples of the sysop guide, docs/examples/crontab and
// docs/examples/systemd/, filled in for a board in a temporary directory
// and run: the cron lines checked for their syntax and then run as cron
// runs them (/bin/sh -c), the systemd units checked by systemd-analyze
// verify and their commands run as the service would run them.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "door_start.h"
#include "interbbs_boards.h"
#include "sysop_examples.h"

namespace interbbs_e2e {
namespace {

using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteText;

const std::string kBin = TOLVANE_BIN_DIR;

using sysop_examples::FilledExample;
using sysop_examples::Values;

// CronFieldValid: one of the five time fields of a crontab line: "*", a
// number, a range, each optionally with a step, in a comma list.
bool CronFieldValid(const std::string& field, int low, int high) {
  std::stringstream items(field);
  int count = 0;
  for (std::string item; std::getline(items, item, ',');) {
    ++count;
    std::smatch m;
    if (!std::regex_match(item, m, std::regex(R"((\*|(\d+)(-(\d+))?)(/(\d+))?)"))) return false;
    if (m[2].matched) {
      const int from = std::stoi(m[2]);
      const int to = m[4].matched ? std::stoi(m[4]) : from;
      if (from < low || to > high || from > to) return false;
    }
    if (m[6].matched && std::stoi(m[6]) == 0) return false;
  }
  return count > 0;
}

struct CronLine {
  bool valid = false;
  std::string command;
};

// ParseCronLine: five valid time fields, then a command.
CronLine ParseCronLine(const std::string& line) {
  std::stringstream words(line);
  static const int kLow[] = {0, 0, 1, 1, 0}, kHigh[] = {59, 23, 31, 12, 7};
  for (int i = 0; i < 5; ++i) {
    std::string field;
    if (!(words >> field) || !CronFieldValid(field, kLow[i], kHigh[i])) return {};
  }
  std::string command;
  std::getline(words, command);
  command.erase(0, command.find_first_not_of(" \t"));
  if (command.empty()) return {};
  return {true, command};
}

TEST(SysopExamples, CronLineCheckerRefusesBrokenLines) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"5 0 * * * true", true},
      {"*/10 * * * * true", true},
      {"0,30 8-18/2 1-31 1-12 0-7 true", true},
      {"60 0 * * * true", false},     // minute out of range
      {"5 24 * * * true", false},     // hour out of range
      {"*/0 * * * * true", false},    // step of 0
      {"5 0 * * true", false},        // four fields: "true" is no field
      {"5 0 * * *", false},           // no command
      {"5 0 0 * * true", false},      // day of month 0
      {"5 0 * 13 * true", false},     // month 13
      {"@daily true", false},         // no five fields
  };
  for (const auto& [line, valid] : cases) EXPECT_EQ(ParseCronLine(line).valid, valid) << line;
}

void MakeOld(const std::string& path) {
  utimbuf old{};
  old.actime = old.modtime = std::time(nullptr) - 10 * 24 * 3600;
  ASSERT_EQ(utime(path.c_str(), &old), 0) << path;
}

// A board in the shape the examples expect: the bank's home, the mail
// directory with crashmail's settings, the network list of the examples.
class SchedulerExamples : public ::testing::Test {
 protected:
  void SetUp() override {
    crashmail_ = FindTool("crashmail");
    ASSERT_TRUE(crashmail_) << "crashmail is not installed (apt-get install crashmail)";
    board_ = MakeBoard(root_ / "alpha", "Alpha BBS", 10, {{"John Doe", 100, 50, 10, 0}});
    home_ = board_.home.substr(0, board_.home.size() - 1);
    for (const char* sub : {"outbound", "pkt", "cmtmp", "tmp", "bad", "inbound-insecure"})
      fs::create_directories(board_.dir + "/" + sub);
    const passwd* user = getpwuid(getuid());
    const group* grp = getgrgid(getgid());
    ASSERT_TRUE(user && grp);
    values_ = {{"@HOME@", home_},       {"@BINDIR@", kBin},        {"@FIDO@", board_.dir},
               {"@USER@", user->pw_name}, {"@GROUP@", grp->gr_name}, {"@LISTEN@", "127.0.0.1:1"},
               {"@PEER_HOST@", "127.0.0.1:2"}, {"@PASSWORD@", "unused"}};
    WriteText(board_.dir + "/crashmail.prefs",
              FilledExample("alpha/crashmail.prefs", values_));
    WriteText(board_.home + "Farlink.Cfg", FilledExample("Farlink.Cfg", values_));
  }

  // Checks after the maintenance and the inbound run, whoever ran them.
  void ExpectMaintenanceRan(const std::string& output) {
    EXPECT_NE(output.find("Maintenance Completed"), std::string::npos) << output;
    const std::vector<uint8_t> config = testing_support::ReadBytes(board_.home + "Tolvane.Cfg");
    EXPECT_EQ(Counted(config, 82), door_e2e::TodayText());  // LastMaintenanceDate
  }
  void ExpectInboundRan(const std::string& output) {
    EXPECT_NE(output.find("InterBBS Transaction Processor"), std::string::npos) << output;
    // The own board was found: the run got as far as the user file.
    EXPECT_EQ(output.find("Can't Be Found"), std::string::npos) << output;
    EXPECT_EQ(output.find("can't be found"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(board_.dir + "/crashmail.log")) << "crashmail's scan did not run";
  }

  TempDir root_;
  Board board_;
  std::string home_;
  std::optional<std::string> crashmail_;
  Values values_;
};

TEST_F(SchedulerExamples, CronLinesAreValidAndDoTheirJobs) {
  const std::string crontab = FilledExample("crontab", values_);
  std::vector<std::string> commands;
  std::stringstream lines(crontab);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const CronLine parsed = ParseCronLine(line);
    EXPECT_TRUE(parsed.valid) << line;
    // cron gives a percent sign a meaning of its own.
    EXPECT_EQ(line.find('%'), std::string::npos) << line;
    commands.push_back(parsed.command);
  }
  ASSERT_EQ(commands.size(), 3u) << crontab;
  ASSERT_NE(commands[0].find("tolvane /M"), std::string::npos);
  ASSERT_NE(commands[1].find("farlink INBOUND"), std::string::npos);

  // The packets the clean-up line must take and those it must leave.
  WriteText(board_.home + "1234.XFR", "old");
  MakeOld(board_.home + "1234.XFR");
  WriteText(board_.home + "99.ret", "old");
  MakeOld(board_.home + "99.ret");
  WriteText(board_.home + "555.XFR", "new");
  WriteText(board_.home + "7.BAD", "old");
  MakeOld(board_.home + "7.BAD");

  for (size_t i = 0; i < commands.size(); ++i)
    EXPECT_EQ(RunBounded({"/bin/sh", "-c", commands[i]}, root_.path(), 120, root_.path() + "/cron.out"), 0)
        << commands[i] << "\n" << ReadText(root_.path() + "/cron.out");
  ExpectMaintenanceRan(ReadText(home_ + "/maintenance.out"));
  ExpectInboundRan(ReadText(home_ + "/farlink.out"));
  EXPECT_FALSE(fs::exists(board_.home + "1234.XFR"));
  EXPECT_FALSE(fs::exists(board_.home + "99.ret"));
  EXPECT_TRUE(fs::exists(board_.home + "555.XFR"));
  EXPECT_TRUE(fs::exists(board_.home + "7.BAD"));
  // umask 007: what the jobs created is closed to others.
  struct stat made {};
  ASSERT_EQ(stat((board_.home + "BankMsg.Dat").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07, 0u);
}

// Unit: the settings of one unit file that the test runs by.
struct Unit {
  std::string working_directory;
  std::vector<std::pair<std::string, std::string>> environment;
  std::vector<std::string> exec_start;
};

Unit ReadUnit(const std::string& text) {
  Unit unit;
  std::stringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    auto value = [&](const std::string& key) -> std::optional<std::string> {
      if (line.rfind(key + "=", 0) != 0) return std::nullopt;
      return line.substr(key.size() + 1);
    };
    if (auto v = value("WorkingDirectory")) unit.working_directory = *v;
    if (auto v = value("Environment")) unit.environment.push_back({v->substr(0, v->find('=')), v->substr(v->find('=') + 1)});
    if (auto v = value("ExecStart")) unit.exec_start.push_back(*v);
  }
  return unit;
}

TEST_F(SchedulerExamples, SystemdUnitsVerifyAndTheirCommandsDoTheirJobs) {
  const std::string units_dir = root_ / "units";
  fs::create_directories(units_dir);
  std::vector<std::string> files;
  for (const char* name : {"tolvane-maintenance.service", "tolvane-maintenance.timer", "farlink-inbound.service",
                           "farlink-inbound.timer"}) {
    WriteText(units_dir + "/" + name, FilledExample(std::string("systemd/") + name, values_));
    files.push_back(units_dir + "/" + name);
  }

  if (std::optional<std::string> analyze = FindTool("systemd-analyze")) {
    std::vector<std::string> argv = {*analyze, "verify", "--man=no"};
    argv.insert(argv.end(), files.begin(), files.end());
    const std::string log = root_ / "verify.out";
    EXPECT_EQ(RunBounded(argv, units_dir, 60, log), 0) << ReadText(log);
    EXPECT_EQ(ReadText(log), "");
  } else {
    ADD_FAILURE() << "systemd-analyze is not installed: the units are not verified";
  }

  // The services' commands, in their working directory and environment.
  std::string outputs[2];
  const char* services[2] = {"tolvane-maintenance.service", "farlink-inbound.service"};
  for (int s = 0; s < 2; ++s) {
    const Unit unit = ReadUnit(ReadText(units_dir + "/" + services[s]));
    ASSERT_EQ(unit.working_directory, home_) << services[s];
    ASSERT_FALSE(unit.exec_start.empty()) << services[s];
    for (const std::string& command : unit.exec_start) {
      std::vector<std::string> argv = {"/usr/bin/env"};
      for (const auto& [key, value] : unit.environment) argv.push_back(key + "=" + value);
      std::stringstream words(command);
      for (std::string w; words >> w;) argv.push_back(w);
      const std::string log = root_ / (std::string(services[s]) + ".out");
      EXPECT_EQ(RunBounded(argv, unit.working_directory, 120, log), 0) << command << "\n" << ReadText(log);
      outputs[s] = ReadText(log);
    }
  }
  ExpectMaintenanceRan(outputs[0]);
  ExpectInboundRan(ReadText(root_ / "farlink-inbound.service.out"));
}

}  // namespace
}  // namespace interbbs_e2e
