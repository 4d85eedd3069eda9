// The set-up files of the sysop guide, filled in for a board in a temporary
// directory and run: the cron lines of docs/examples/crontab checked for
// their syntax and then run as cron runs them (/bin/sh -c); the packaged
// template units of docs/units/ with the guide's drop-in
// (docs/examples/systemd/board.conf) checked by systemd-analyze verify on
// an instance, and their commands run as the service would run them; the
// sysusers.d and tmpfiles.d snippets run by their tools (a dry run, a
// scratch root); the binkd units verified.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <map>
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
  ASSERT_EQ(commands.size(), 4u) << crontab;
  ASSERT_NE(commands[0].find("tolvane /M"), std::string::npos);
  ASSERT_NE(commands[1].find("crashmail SETTINGS " + board_.dir + "/crashmail.prefs TOSS"), std::string::npos);
  ASSERT_NE(commands[1].find("farlink INBOUND"), std::string::npos);
  ASSERT_NE(commands[2].find("tolvane --check"), std::string::npos);

  // The packets the clean-up line must take and those it must leave.
  WriteText(board_.home + "1234.XFR", "old");
  MakeOld(board_.home + "1234.XFR");
  WriteText(board_.home + "99.ret", "old");
  MakeOld(board_.home + "99.ret");
  WriteText(board_.home + "555.XFR", "new");
  WriteText(board_.home + "7.BAD", "old");
  MakeOld(board_.home + "7.BAD");

  for (size_t i = 0; i < commands.size(); ++i)
    EXPECT_EQ(RunProgram(Logged({"/bin/sh", "-c", commands[i]}, root_.path(), root_.path() + "/cron.out", 120)).code, 0)
        << commands[i] << "\n" << ReadText(root_.path() + "/cron.out");
  ExpectMaintenanceRan(ReadText(home_ + "/maintenance.out"));
  ExpectInboundRan(ReadText(home_ + "/farlink.out"));
  EXPECT_NE(ReadText(home_ + "/check.out").find("tolvane --check: 0 errors"), std::string::npos)
      << ReadText(home_ + "/check.out");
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

// ReadUnit: the settings of a unit and its drop-ins, in order, with the
// specifier %f (the instance's path) and ${VARIABLE}s of Environment=
// filled in as systemd fills them.
Unit ReadUnit(const std::vector<std::string>& texts, const std::string& instance_path) {
  Unit unit;
  for (const std::string& text : texts) {
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      for (size_t at = line.find("%f"); at != std::string::npos; at = line.find("%f", at))
        line.replace(at, 2, instance_path);
      auto value = [&](const std::string& key) -> std::optional<std::string> {
        if (line.rfind(key + "=", 0) != 0) return std::nullopt;
        return line.substr(key.size() + 1);
      };
      if (auto v = value("WorkingDirectory")) unit.working_directory = *v;
      if (auto v = value("Environment"))
        unit.environment.push_back({v->substr(0, v->find('=')), v->substr(v->find('=') + 1)});
      if (auto v = value("ExecStart")) unit.exec_start.push_back(*v);
    }
  }
  for (std::string& command : unit.exec_start)
    for (const auto& [key, value] : unit.environment)
      for (size_t at = command.find("${" + key + "}"); at != std::string::npos; at = command.find("${" + key + "}", at))
        command.replace(at, key.size() + 3, value);
  return unit;
}

// The packaged template units, as an install into this build's bin/ makes
// them, each with the guide's drop-in for the board.
TEST_F(SchedulerExamples, TemplateUnitsVerifyAndTheirCommandsDoTheirJobs) {
  const std::optional<std::string> escape = FindTool("systemd-escape");
  if (!escape) GTEST_SKIP() << "no systemd-escape: not a systemd system";
  const std::string units_dir = root_ / "units";
  fs::create_directories(units_dir);
  const std::string escaped_out = root_ / "escape.out";
  ASSERT_EQ(RunProgram(Logged({*escape, "--path", home_}, "/", escaped_out, 20)).code, 0);
  std::string instance = ReadText(escaped_out);
  instance.erase(instance.find_last_not_of('\n') + 1);

  const std::string drop_in = FilledExample("systemd/board.conf", values_);
  std::vector<std::string> instances;
  for (const std::string unit : {"tolvane-maintenance", "tolvane-farlink", "tolvane-check"}) {
    for (const std::string kind : {".service", ".timer"}) {
      std::string text = ReadText(std::string(TOLVANE_SOURCE_DIR) + "/docs/units/" + unit + "@" + kind);
      for (size_t at = text.find("@BINDIR@"); at != std::string::npos; at = text.find("@BINDIR@", at))
        text.replace(at, 8, kBin);
      WriteText(units_dir + "/" + unit + "@" + kind, text);
      instances.push_back(units_dir + "/" + unit + "@" + instance + kind);
    }
    fs::create_directories(units_dir + "/" + unit + "@" + instance + ".service.d");
    WriteText(units_dir + "/" + unit + "@" + instance + ".service.d/board.conf", drop_in);
  }

  if (std::optional<std::string> analyze = FindTool("systemd-analyze")) {
    std::vector<std::string> argv = {*analyze, "verify", "--man=no"};
    argv.insert(argv.end(), instances.begin(), instances.end());
    const std::string log = root_ / "verify.out";
    EXPECT_EQ(RunProgram(Logged(argv, units_dir, log)).code, 0) << ReadText(log);
    EXPECT_EQ(ReadText(log), "");
  } else {
    ADD_FAILURE() << "systemd-analyze is not installed: the units are not verified";
  }

  // The services' commands, in their working directory and environment,
  // as the service runs them.
  std::map<std::string, std::string> outputs;
  for (const std::string unit : {"tolvane-maintenance", "tolvane-farlink", "tolvane-check"}) {
    SCOPED_TRACE(unit);
    const std::string name = unit + "@" + instance + ".service";
    const Unit settings = ReadUnit({ReadText(units_dir + "/" + unit + "@.service"),
                                    ReadText(units_dir + "/" + name + ".d/board.conf")},
                                   home_);
    ASSERT_EQ(settings.working_directory, home_);
    ASSERT_FALSE(settings.exec_start.empty());
    const std::string log = root_ / (unit + ".out");
    for (const std::string& command : settings.exec_start) {
      std::vector<std::string> argv = {"/usr/bin/env"};
      for (const auto& [key, value] : settings.environment) argv.push_back(key + "=" + value);
      std::stringstream words(command);
      for (std::string w; words >> w;) argv.push_back(w);
      EXPECT_EQ(RunProgram(Logged(argv, settings.working_directory, log, 120)).code, 0)
          << command << "\n" << ReadText(log);
    }
    outputs[unit] = ReadText(log);
  }
  ExpectMaintenanceRan(outputs["tolvane-maintenance"]);
  ExpectInboundRan(outputs["tolvane-farlink"]);
  EXPECT_NE(outputs["tolvane-check"].find("tolvane --check: 0 errors"), std::string::npos) << outputs["tolvane-check"];
}

// The guide's set-up snippets: the user and the group, the 2770
// directories and the log's rotation, checked by the tools that read them.
TEST_F(SchedulerExamples, SysusersAndTmpfilesSnippetsPassTheirTools) {
  const std::optional<std::string> sysusers = FindTool("systemd-sysusers");
  const std::optional<std::string> tmpfiles = FindTool("systemd-tmpfiles");
  if (!sysusers || !tmpfiles) GTEST_SKIP() << "no systemd-sysusers or systemd-tmpfiles";
  const Values values = {{"@USER@", "tolvbbs"}, {"@GROUP@", "tolvshare"}, {"@HOME@", "/srv/bank"}};
  for (const std::string snippet : {"tolvane.conf", "tolvane-ftn.conf"}) {
    SCOPED_TRACE(snippet);
    const std::string file = root_ / snippet;
    WriteText(file, FilledExample("sysusers.d/" + snippet, values));
    TempDir scratch;
    const std::string log = root_ / "sysusers.out";
    fs::remove(log);
    EXPECT_EQ(RunProgram(Logged({*sysusers, "--dry-run", "--root=" + scratch.path(), file}, "/", log)).code, 0)
        << ReadText(log);
    const std::string said = ReadText(log);
    EXPECT_NE(said.find("tolvshare"), std::string::npos) << said;
    if (snippet == "tolvane.conf") {
      EXPECT_NE(said.find("Creating user 'tolvbbs'"), std::string::npos) << said;
    }
    // A dry run changes nothing.
    EXPECT_FALSE(fs::exists(scratch / "etc/passwd"));
  }

  // tmpfiles into a scratch root, with this machine's user and group.
  TempDir scratch;
  const std::string file = root_ / "tmpfiles.conf";
  const passwd* user = getpwuid(getuid());
  const group* grp = getgrgid(getgid());
  ASSERT_TRUE(user && grp);
  WriteText(file, FilledExample("tmpfiles.d/tolvane.conf",
                                {{"@USER@", user->pw_name}, {"@GROUP@", grp->gr_name}, {"@HOME@", "/srv/bank"},
                                 {"@FIDO@", "/srv/fido"}}));
  const std::string log = root_ / "tmpfiles.out";
  ASSERT_EQ(RunProgram(Logged({*tmpfiles, "--create", "--root=" + scratch.path(), file}, "/", log)).code, 0)
      << ReadText(log);
  for (const char* dir : {"srv/bank", "srv/fido", "srv/fido/inbound", "srv/fido/netmail", "srv/fido/outbound",
                          "srv/fido/inbound-insecure", "srv/fido/pkt", "srv/fido/cmtmp", "srv/fido/tmp", "srv/fido/bad"}) {
    SCOPED_TRACE(dir);
    struct stat made {};
    ASSERT_EQ(stat((scratch / dir).c_str(), &made), 0);
    EXPECT_TRUE(S_ISDIR(made.st_mode));
    EXPECT_EQ(made.st_mode & 07777, 02770u);
    EXPECT_EQ(made.st_uid, getuid());
    EXPECT_EQ(made.st_gid, getgid());
  }

  if (std::optional<std::string> logrotate = FindTool("logrotate")) {
    const std::string conf = root_ / "logrotate.conf";
    WriteText(conf, FilledExample("logrotate/tolvane", {{"@USER@", user->pw_name}, {"@GROUP@", grp->gr_name},
                                                         {"@HOME@", home_}}));
    const std::string out = root_ / "logrotate.out";
    EXPECT_EQ(RunProgram(Logged({*logrotate, "--debug", "--state", root_ / "logrotate.state", conf}, "/", out)).code, 0)
        << ReadText(out);
    EXPECT_EQ(ReadText(out).find("error"), std::string::npos) << ReadText(out);
    // A forced rotation copies the log aside and empties it in place, so
    // the door's open descriptor keeps writing to the same file.
    WriteText(home_ + "/TOLVANE.LOG", "> 05-Jan 10:00:00 - a line\r\n");
    struct stat before {};
    ASSERT_EQ(stat((home_ + "/TOLVANE.LOG").c_str(), &before), 0);
    EXPECT_EQ(RunProgram(Logged({*logrotate, "--force", "--state", root_ / "logrotate.state", conf}, "/", out)).code, 0)
        << ReadText(out);
    struct stat after {};
    ASSERT_EQ(stat((home_ + "/TOLVANE.LOG").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, 0);
    EXPECT_EQ(ReadText(home_ + "/TOLVANE.LOG.1"), "> 05-Jan 10:00:00 - a line\r\n");
  }
}

// The binkd examples: the drop-in for Debian's unit and our own template
// for a second board verify.
TEST_F(SchedulerExamples, BinkdUnitsVerify) {
  const std::optional<std::string> analyze = FindTool("systemd-analyze");
  if (!analyze) GTEST_SKIP() << "no systemd-analyze";
  const std::string units_dir = root_ / "binkd-units";
  fs::create_directories(units_dir + "/tolvane-binkd@beta.service.d");
  WriteText(units_dir + "/tolvane-binkd@.service", FilledExample("binkd/tolvane-binkd@.service", {}));
  WriteText(units_dir + "/tolvane-binkd@beta.service.d/mail.conf", "[Service]\nReadWritePaths=" + board_.dir + "\n");
  // Debian's binkd.service with the drop-in: a copy of the unit the binkd
  // package installs, where it is installed.
  std::vector<std::string> argv = {*analyze, "verify", "--man=no", units_dir + "/tolvane-binkd@beta.service"};
  if (fs::exists("/lib/systemd/system/binkd.service")) {
    fs::copy_file("/lib/systemd/system/binkd.service", units_dir + "/binkd.service");
    fs::create_directories(units_dir + "/binkd.service.d");
    WriteText(units_dir + "/binkd.service.d/tolvane.conf",
              FilledExample("binkd/binkd.service.d-tolvane.conf",
                            {{"@FIDO@", board_.dir}, {"@CONF@", board_.dir + "/binkd.conf"}}));
    argv.push_back(units_dir + "/binkd.service");
  }
  const std::string log = root_ / "verify.out";
  EXPECT_EQ(RunProgram(Logged(argv, units_dir, log)).code, 0) << ReadText(log);
  EXPECT_EQ(ReadText(log), "");
}

}  // namespace
}  // namespace interbbs_e2e
