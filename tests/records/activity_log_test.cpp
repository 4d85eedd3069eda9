/*
 * Checks the activity log by comparing whole files after sequences of Open, writes and a close.
 * Open gives a new file its header and leaves the content of an existing one alone. WritePiece
 * leaves a line unfinished and WriteLine ends it, while WriteEvent writes a complete line with its
 * own stamp. An unfinished line is ended by EndHalfLine, by Close or by the destructor, so the
 * next run starts on a line of its own. The last test has several processes append to one file.
 */
#include "records/activity_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/child_processes.h"
#include "support/date_time.h"
#include "support/temp_dir.h"

namespace records {
namespace {

using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteText;

// The year is fixed because the log's stamps show only day and month.
host::DateTime At(int month, int day, int hour, int minute, int second) {
  return testing_support::Moment(1994, month, day, hour, minute, second);
}

TEST(ActivityLog, ANewLogStartsWithItsThreeLines) {
  TempDir dir;
  ActivityLog log;
  ASSERT_EQ(log.Open(dir / "TOLVANE.LOG", At(1, 5, 9, 7, 45)), ActivityLog::OpenResult::kOpened);
  log.Close();
  EXPECT_EQ(ReadText(dir / "TOLVANE.LOG"), "Tolvane v0.50  Logfile created on 05-Jan at 09:07:45\r\n" +
                                               std::string(79, '\xCD') + "\r\n\r\n");
}

TEST(ActivityLog, LinesAppendWithCrLfAfterWhatIsThere) {
  TempDir dir;
  // The name differs in case from the one opened below. The lines must land in this file, and as
  // it exists already, no header is added.
  WriteText(dir / "tolvane.log", "old\r\n");
  ActivityLog log;
  ASSERT_EQ(log.Open(dir / "TOLVANE.LOG", At(1, 5, 9, 7, 45)), ActivityLog::OpenResult::kOpened);
  // The run's line is written in two parts: the stamped start here, then the node, which also
  // brings the CR LF.
  log.WritePiece(RunStartPiece(At(1, 5, 9, 7, 45)));
  log.WriteLine(NodePiece(2));
  log.WriteEvent(At(12, 31, 23, 59, 1), LogBankBookCreated);
  // The stamp ends after the seconds, so an event's text brings its own " - ".
  log.WriteEvent(At(12, 31, 23, 59, 2), " - Ann Smith deposited 010 minutes.");
  // WriteLine adds no stamp; even an empty text gives a CR LF.
  log.WriteLine("> ... (5 mins) (0 kbytes).");
  log.WriteLine("");
  log.Close();
  EXPECT_EQ(ReadText(dir / "tolvane.log"),
            "old\r\n"
            "> 05-Jan 09:07:45 - Tolvane v0.50  Executed (Node: 2)\r\n"
            "> 31-Dec 23:59:01 - BankBook not found, creating a new one.\r\n"
            "> 31-Dec 23:59:02 - Ann Smith deposited 010 minutes.\r\n"
            "> ... (5 mins) (0 kbytes).\r\n"
            "\r\n");
}

// The same start is written three times, and each must come out as one complete line, ended in
// turn by EndHalfLine, Close and the destructor. The blank before the CR LF belongs to the start
// piece, where the node would have followed. The inner blocks make sure both logs are destroyed
// before the file is read.
TEST(ActivityLog, AHalfLineIsEndedWhenTheRunStopsBeforeItsNode) {
  TempDir dir;
  const host::DateTime t = At(3, 4, 5, 6, 7);
  {
    ActivityLog log;  // a /M run: the line is started, the run ends
    ASSERT_EQ(log.Open(dir / "T.LOG", t), ActivityLog::OpenResult::kOpened);
    log.WritePiece(RunStartPiece(t));
    log.EndHalfLine();
    log.EndHalfLine();  // nothing pending: nothing written
    log.WritePiece(RunStartPiece(t));
    log.Close();  // Close ends one too
  }
  {
    ActivityLog log;  // and one that unwinds without Close
    ASSERT_EQ(log.Open(dir / "T.LOG", t), ActivityLog::OpenResult::kOpened);
    log.WritePiece(RunStartPiece(t));
  }
  const std::string header = "Tolvane v0.50  Logfile created on 04-Mar at 05:06:07\r\n" + std::string(79, '\xCD') +
                             "\r\n\r\n";
  const std::string line = "> 04-Mar 05:06:07 - Tolvane v0.50  Executed \r\n";
  EXPECT_EQ(ReadText(dir / "T.LOG"), header + line + line + line);
}

// Texts from outside (a caller's name from EXITINFO.BBS) show their
// control bytes as blanks: a CR LF in a name can never end our line early
// and start a forged one that looks like ours.
TEST(ActivityLog, ControlBytesInATextAreShownAsBlanks) {
  struct Case {
    const char* what;
    // A std::string, because a NUL inside the name would cut a plain C string short; the cases
    // with odd bytes give their length for the same reason. One byte becomes one blank, so CR LF
    // shows as two. The literal is split before the b, which would otherwise be read as another
    // hex digit of \x7F.
    std::string name;
    const char* shown;
  } cases[] = {
      {"CR LF", "Ann\r\n> 05-Jan 09:07:45 - Bob", "Ann  > 05-Jan 09:07:45 - Bob"},
      {"every control byte and DEL", std::string("a\x01\x09\x1B\x1F\x7F" "b", 7), "a     b"},
      {"NUL", std::string("a\0b", 3), "a b"},
      {"CP437 and the blank stay", "\xFA \x80\xFE", "\xFA \x80\xFE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ActivityLog log;
    ASSERT_EQ(log.Open(dir / "T.LOG", At(1, 5, 9, 7, 45)), ActivityLog::OpenResult::kOpened);
    // The name goes through both WritePiece and WriteEvent, so neither way in may skip the
    // blanking. The log's own CR LF must still come out unchanged.
    log.WritePiece(c.name);
    log.WriteLine(" piece");
    log.WriteEvent(At(1, 5, 9, 7, 46), " - " + c.name + " exited Tolvane.");
    log.Close();
    const std::string text = ReadText(dir / "T.LOG");
    const std::string header = "Tolvane v0.50  Logfile created on 05-Jan at 09:07:45\r\n" + std::string(79, '\xCD') +
                               "\r\n\r\n";
    EXPECT_EQ(text, header + c.shown + " piece\r\n> 05-Jan 09:07:46 - " + c.shown + " exited Tolvane.\r\n");
  }
}

TEST(ActivityLog, OpenFailures) {
  TempDir dir;
  ActivityLog log;
  // A missing directory is reported as kCannotCreate; Open does not make it.
  EXPECT_EQ(log.Open(dir / "no-such-dir/TOLVANE.LOG", At(1, 1, 0, 0, 0)), ActivityLog::OpenResult::kCannotCreate);
  EXPECT_FALSE(log.is_open());
  // Exists but cannot be opened for writing.
  WriteText(dir / "ro.log", "x");
  ASSERT_EQ(::chmod((dir / "ro.log").c_str(), 0444), 0);
  // Root may write to the file whatever its mode, so the refusal can be tested only for other
  // users.
  if (::geteuid() != 0) {
    EXPECT_EQ(log.Open(dir / "ro.log", At(1, 1, 0, 0, 0)), ActivityLog::OpenResult::kCannotOpen);
  }
  EXPECT_EQ(LogCannotCreateText("C:\\X\\T.LOG"), "\xFA Error opening LogFile [C:\\X\\T.LOG] \xFA ");
  EXPECT_EQ(LogCannotOpenText(), "\xFA Error opening LogFile, Please Check Log Path And FileName \xFA ");
}

TEST(ActivityLog, NodesWritingAtOnceKeepWholeLines) {
  TempDir dir;
  {
    // The header is written before the fork, so the children find an existing file and none of
    // them has to create it.
    ActivityLog log;
    ASSERT_EQ(log.Open(dir / "T.LOG", At(1, 1, 0, 0, 0)), ActivityLog::OpenResult::kOpened);
  }
  constexpr int kNodes = 4, kLines = 100;
  std::vector<pid_t> children;
  for (int n = 0; n < kNodes; ++n) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ActivityLog log;
      if (log.Open(dir / "T.LOG", At(1, 1, 0, 0, 0)) != ActivityLog::OpenResult::kOpened) _exit(1);
      for (int i = 0; i < kLines; ++i) {
        // Each line goes in as two calls of 30 letters, the node's own letter throughout. If
        // another node could write between the halves, a line would show two letters.
        log.WritePiece(std::string(30, static_cast<char>('a' + n)));
        log.WriteLine(std::string(30, static_cast<char>('a' + n)));
      }
      // Needed before _exit, which runs no destructors: a pending line would not be ended. _exit
      // also keeps the child from returning into the test runner and from removing the parent's
      // directory.
      log.Close();
      _exit(0);
    }
    children.push_back(pid);
  }
  testing_support::WaitForChildren(children);
  std::string text = ReadText(dir / "T.LOG");
  size_t header_end = text.find("\r\n\r\n") + 4;
  std::string body = text.substr(header_end);
  // 60 letters and CR LF make 62 bytes, so 4 nodes with 100 lines give 24800. Nodes may take turns
  // in any order, but each block of 62 must hold one letter only.
  ASSERT_EQ(body.size(), static_cast<size_t>(kNodes * kLines * 62));
  for (size_t at = 0; at < body.size(); at += 62) {
    EXPECT_EQ(body.substr(at, 62), std::string(60, body[at]) + "\r\n") << "line at " << at;
  }
}

}  // namespace
}  // namespace records
