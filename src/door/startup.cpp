#include "door/startup.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "door/command_line.h"
#include "door/daily_maintenance.h"
#include "door/door.h"
#include "door/drop_files.h"
#include "door/screens/conventions.h"
#include "door/screens/main_menu.h"
#include "door/screens/menu_commands.h"
#include "door/session_accounting.h"
#include "door/shutdown.h"
#include "host/exit.h"
#include "host/path.h"
#include "records/activity_log.h"
#include "records/bank_book.h"
#include "records/bank_locks.h"
#include "records/configuration_file.h"
#include "records/identity.h"
#include "records/bank_unit.h"
#include "records/limits_file.h"
#include "records/text.h"
#include "records/user_file.h"

namespace door {

namespace {

// Ends the run by an exception, so that objects on the stack are destroyed on the way out. Being
// noreturn, it also lets the switch cases below stand without a break.
[[noreturn]] void End(int code) { throw host::ProgramExit(code); }

// Why the bank is closed, in the caller's line.
constexpr std::string_view kNoConfiguration = "it is not set up";
constexpr std::string_view kOtherVersion = "its set-up is of another version";
constexpr std::string_view kNoLog = "its activity log cannot be opened";
constexpr std::string_view kNoLimits = "its security limits are not set up";
constexpr std::string_view kNoLimitsForLevel = "there are no limits for your security level";

void LoadConfigurationStep(Door& door) {
  records::ConfigurationLoad load = records::LoadConfiguration(records::ConfigurationPath(door.state.HomeDirectory));
  switch (load.state) {
    case records::ConfigurationState::kMissing:
      door.io.WriteLocalLine(records::ConfigurationMissingText());
      TellCallerClosed(door, kNoConfiguration);
      End(0);
    case records::ConfigurationState::kWrongSize:
      for (const std::string& line : records::VersionConflictLines()) door.io.WriteLocalLine(line);
      TellCallerClosed(door, kOtherVersion);
      End(0);
    case records::ConfigurationState::kLoaded:
      door.configuration = load.record;
      return;
  }
}

void OpenLogStep(Door& door) {
  std::string path = door.configuration.LogfilePath.str();
  door.log.emplace();
  switch (door.log->Open(path, door.clock.Now())) {
    case records::ActivityLog::OpenResult::kOpened:
      break;
    case records::ActivityLog::OpenResult::kCannotCreate:
      // The DOS door switched the display's blink attribute back on here;
      // the layer has not started, so there is no local screen to reset.
      door.io.WriteLocalLine(records::LogCannotCreateText(path));
      TellCallerClosed(door, kNoLog);
      End(4);
    case records::ActivityLog::OpenResult::kCannotOpen:
      door.io.WriteLocalLine(records::LogCannotOpenText());
      TellCallerClosed(door, kNoLog);
      End(4);
  }
  door.log->WritePiece(records::RunStartPiece(door.clock.Now()));
}

void FinishLeftTransaction(Door& door) {
  const std::string path = door.HomePath(records::UserFileName);
  if (!host::FileExists(path)) return;
  host::RecordFile file = records::OpenUserFile(path);
  const records::BankUnit finished(file);
}

// The state keeps the level as the text found in DORINFO1.DEF; the bounds given here are the range
// of the 16-bit result.
uint16_t BbsSecurityLevel(const Door& door) {
  return static_cast<uint16_t>(WholeNumber(door.state.BbsSecurityLevel, 0, 65535));
}

void StartLayer(Door& door) {
  doorkit::StartParameters start;
  start.port = door.state.PortNumber;
  start.standard_streams = door.state.StandardStreams;
  start.telnet_socket = door.state.TelnetSocket;
  start.speed = door.state.ConnectionBaud;
  start.caller_name = door.state.CallerName;
  start.minutes_left = door.state.SessionTimeLeft;
  start.own_status_line = false;
  start.ansi = true;
  door.io.Start(start);

  doorkit::DoorSettings settings;
  settings.sysop_name = door.configuration.SysOpName.str().substr(0, 40).substr(0, 35);
  settings.caller_city = door.state.CallerCity.substr(0, 30);
  settings.caller_name = door.state.CallerName.substr(0, 35);
  settings.security_level = BbsSecurityLevel(door);
  settings.bbs_name = door.configuration.BbsName.str().substr(0, 40).substr(0, 35);
  settings.inactivity_seconds = 1200;
  settings.count_time = false;
  settings.low_time_warnings = false;
  door.io.SetSettings(settings);
}

// UserFileReplaced: the door holds record numbers for its whole run, so a
// user file put in place of the one it opened stops it, as a journal that
// cannot be applied does.
[[noreturn]] void UserFileReplaced(const std::string& name) {
  records::StopOnJournalFailure(
      records::JournalOutcome::FileWorkFailed(host::FileResult::Failure(ESTALE, "open", name)));
}

// A name whose hash another account holds under another name would share
// that account's messages and bank book: no account is opened for it.
constexpr std::string_view kNameHashInUse = " - Name hash in use, new account refused.";

// RefuseBorrowedName: the refusal on both screens and in the log, then back
// to the BBS with exit code 0; nothing has been written.
[[noreturn]] void RefuseBorrowedName(Door& door) {
  ScreenContext& s = door.screen;
  NewLine(s);
  ColourLine(s, records::NameHashRefusalText);
  door.io.Flush();
  door.LogEvent(kNameHashInUse);
  door.clock.PauseMs(1400);
  if (door.log) door.log->Close();
  End(0);
}

void FindOrCreateAccount(Door& door) {
  std::string path = door.HomePath(records::UserFileName);
  bool exists = host::FileExists(path);
  if (!exists) {
    door.user_file = host::RecordFile::Create(path, records::UserAccount::kSize);
    door.LogEvent(records::LogUserBaseCreated);
  } else {
    door.user_file = records::OpenUserFile(path);
  }
  door.user_file.file().Watch(records::UserAccount::kSize, UserFileReplaced);
  std::optional<records::NumberedAccount> found;
  if (exists) found = records::FindAccount(door.user_file, door.state.CallerName);
  if (found) {
    door.state.CurrentAccountIndex = found->index;
  } else {
    if (exists && records::FindNameHashHolder(door.user_file, door.state.CallerName)) RefuseBorrowedName(door);
    if (exists) door.LogEvent(records::LogAccountAdded);
    door.account_pending = true;
    bool robbery = RobberyQuestion(door);
    records::UserAccount account = records::NewDoorAccount(door.state.CallerName, BbsSecurityLevel(door), robbery);
    {
      // Checked again under the lock the append takes: another node may
      // have made such an account while the question waited.
      host::FileLock lock(door.user_file.file());
      if (records::FindNameHashHolder(door.user_file, door.state.CallerName)) RefuseBorrowedName(door);
      door.state.CurrentAccountIndex = records::AppendAccount(door.user_file, account);
    }
    door.account_pending = false;
  }
  door.account = records::ReadAccount(door.user_file, door.state.CurrentAccountIndex);
  if (door.account.SecurityLevel == 0) {
    uint16_t level = BbsSecurityLevel(door);
    door.account = records::UpdateAccount(door.user_file, door.state.CurrentAccountIndex,
                                          [level](records::UserAccount& a) { a.SecurityLevel = level; });
  }
  door.account_base = door.account;
}

void OpenBankBook(Door& door) {
  bool created = false;
  door.bank_book = records::BankBook::Open(door.HomePath(records::BankBookFileName), door.state.CallerName,
                                           door.clock.Now(), &created);
  if (created) door.LogEvent(records::LogBankBookCreated);
}

void LookUpCallerLimits(Door& door) {
  const std::optional<records::SessionLimits> limits = LookUpDoorLimits(door, door.account.SecurityLevel);
  if (!limits) {
    TellCallerClosed(door, kNoLimitsForLevel);
    End(0);
  }
  door.state.SessionLimits = *limits;
}

// ExpectHostOnStandardStreams: before anything else, whether a /HOST:
// switch is on the command line. Under a host profile the standard streams
// are the BBS's, passed to the caller (or its log) as code page 437: every
// text before the layer runs goes there in code page 437, and a refusal
// also tells the caller. The switches themselves are taken at step 5.
void ExpectHostOnStandardStreams(Door& door, const std::vector<std::string>& parameters) {
  if (!ParseCommandLine(parameters).host) return;
  door.io.SetEarlyOutputCodePage437(true);
  door.state.CallerLineBeforeStart = 1;
}

}  // namespace

void TellCallerClosed(Door& door, std::string_view reason) {
  const std::string line = "The bank is closed: " + std::string(reason) + ". Returning to the BBS.";
  if (door.io.started()) {
    if (door.io.local_session()) return;  // the sysop has the message itself
    door.io.WriteLine(line);
    door.io.Flush();
    return;
  }
  if (door.state.CallerLineBeforeStart < 0) return;
  door.io.TellCallerEarly(line, door.state.CallerLineBeforeStart, door.state.TelnetSocket >= 0);
}

void RefuseStart(Door& door, std::string_view message, std::string_view log_rest, std::string_view reason) {
  door.io.WriteLocalLine(message);
  door.LogEvent(log_rest);
  if (door.log) door.log->Close();
  TellCallerClosed(door, reason);
  End(0);
}

void StartUp(Door& door, const std::vector<std::string>& parameters, const std::optional<std::string>& tolvn) {
  // 1. The session state starts cleared (Door's constructor).
  ExpectHostOnStandardStreams(door, parameters);
  door.io.WriteLocalLine();
  // 2.
  door.state.HomeDirectory = HomeDirectoryFrom(tolvn);
  // 3.
  LoadConfigurationStep(door);
  // 4.
  OpenLogStep(door);
  // 5.
  CommandLine line = ParseCommandLine(parameters);
  door.state.DropFileDirectory = line.drop_file_directory;
  door.state.NodeNumber = line.node_number;
  if (line.maintenance) {
    // /M ends the run before the node is logged; the line is ended first so
    // that the next run's first line does not run on after it.
    door.log->EndHalfLine();
    DailyMaintenance(door);
    door.log->Close();
    End(0);
  }
  // Before any account is looked at; waits while a sort is running.
  door.lock_file = records::OpenLockFile(door.HomePath(records::LockFileName));
  door.lock_file.LockByte(records::kDoorsLockByte, host::LockMode::Shared);
  // 6.
  door.log->WriteLine(records::NodePiece(door.state.NodeNumber));
  // The host profile and its switches, checked once the node is logged.
  TakeHostSwitches(door, line);
  // 7.
  if (!host::FileExists(door.HomePath(records::LimitsFileName)))
    RefuseStart(door,
                records::DotText + " " + door.state.HomeDirectory +
                    "LIMITS.CFG file not Found - Please configure Security limits In Setdesk.Exe " + records::DotText,
                " - LIMITS.CFG not found, program aborted.", kNoLimits);
  // 8.
  DailyMaintenanceIfDue(door);
  // A transaction that a crash left half done (this node's, or another's)
  // is finished before EXITINFO.BBS or any account is read.
  FinishLeftTransaction(door);
  // 9. SysOpName and BbsName are passed to the layer at step 14.
  // 10 to 13, from the host's own drop file.
  ReadHostDropFiles(door);
  // 14.
  StartLayer(door);
  // 15.
  FindOrCreateAccount(door);
  ClaimCallerAccount(door);
  // 16.
  OpenBankBook(door);
  // 17.
  LookUpCallerLimits(door);
}

bool RobberyQuestion(Door& door) {
  ScreenContext& s = door.screen;
  ClearScreenWithStatusLine(s);
  NewLine(s);
  NewLine(s);
  NewLine(s);
  RuleLine(s, 79);
  NewLine(s);
  NewLine(s);
  ColourLine(s, "Welcome to " + std::string(records::ProgramName) + " v" + std::string(records::VersionText) + "!");
  NewLine(s);
  static constexpr std::string_view kExplanation[] = {
      "This time and byte bank has a \"Rob the Bank\" feature, which allows users",
      "to attempt to steal time and bytes from other users or from the bank itself.",
      "If you wish to have access to this rob feature, other users will also be",
      "able to rob from you. If you do NOT want to use the \"Rob the Bank\" feature,",
      "then other users will not be permitted to steal from you.  You must decide",
      "now if you wish to have access to the robbery feature. You cannot change",
      "your preference later on.  The SysOp can change it for you if necessary.",
  };
  for (std::string_view text : kExplanation) ColourLine(s, text);
  NewLine(s);
  ColourText(s, "Do you wish to use the \"Rob the Bank\" feature? ");
  // The closing rule is drawn below the question before the key is read; the saved position brings
  // the cursor back to just behind the question for the answer.
  SaveCursor(s);
  NewLine(s);
  NewLine(s);
  RuleLine(s, 79);
  NewLine(s);
  RestoreCursor(s);
  return SingleKeyQuestion(s, "YN") == 'Y';
}

// The opening passes an empty before_title, so its line starts with the program's name; Shutdown
// puts its thanks in front of the same title.
void TitlePage(Door& door, std::string_view before_title, std::string_view last_line) {
  ScreenContext& s = door.screen;
  ClearScreenWithStatusLine(s);
  for (int i = 0; i < 8; ++i) NewLine(s);
  ColourLine(s,
             std::string(before_title) + std::string(records::ProgramName) + " v" +
                 std::string(records::VersionText) + std::string(records::CreditText),
             kNoLengthLimit, true);
  NewLine(s);
  ColourLine(s, "For RemoteAccess v2.0x", kNoLengthLimit, true);
  NewLine(s);
  NewLine(s);
  ColourText(s, last_line, kNoLengthLimit, true);
  door.clock.PauseMs(1400);
}

void OpeningScreen(Door& door) { TitlePage(door, "", "Loading RemoteAccess TimeBank, One Moment ..."); }

// Shutdown is reached only when MainMenu returns. A ProgramExit thrown earlier is not caught here
// and passes it by, so an early end cannot rely on the saving and closing done there.
int RunDoor(Door& door, const std::vector<std::string>& parameters, const std::optional<std::string>& tolvn) {
  StartUp(door, parameters, tolvn);
  OpeningScreen(door);
  ShowWaitingMessages(door);
  MainMenu(door);
  return Shutdown(door);
}

}  // namespace door
