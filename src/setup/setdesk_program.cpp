#include "setup/setdesk_program.h"

#include <cstdio>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/exit.h"
#include "host/terminal.h"
#include "records/configuration_file.h"
#include "screen/colour_classes.h"
#include "screen/cp437.h"
#include "screen/renderer.h"
#include "setup/config_editor.h"
#include "setup/terminal_desk.h"

namespace setup {

namespace {

void WriteOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// ConsoleText: a CP437 text for the sysop's normal screen, coloured by
// class when standard output is a terminal.
std::string ConsoleText(const std::string& cp437) {
  if (!host::IsTerminal(host::kStandardOutput)) return screen::Cp437ToUtf8(cp437);
  std::string out;
  for (const auto& run : screen::ColourRuns(cp437, screen::kFixedPalette)) {
    if (run.foreground >= 0) out += screen::RenderSgr(static_cast<uint8_t>(run.foreground), false);
    out += screen::Cp437ToUtf8(run.text);
  }
  out += screen::kResetColours;
  return out;
}


}  // namespace

int SetdeskProgram() {
  // Checked before any file is opened or created: without a terminal there
  // is no sysop to answer, and the screen's escapes would land in a file.
  if (!host::IsTerminal(host::kStandardInput)) {
    std::fputs(kNoTerminalText, stderr);
    std::fputc('\n', stderr);
    return kNoTerminalExitCode;
  }
  if (CheckConfigurationFile() == ConfigurationFileCheck::WrongSize) {
    // The file is left as it is: no program repairs a data file.
    std::string out;
    for (const auto& line : records::VersionConflictLines()) out += "\n" + ConsoleText(line);
    WriteOut(out + "\n");
    return 0;
  }
  int code = 0;
  std::vector<std::string> farewell;
  try {
    host::SystemClock clock;
    // Opened before the full screen comes up, so a failure is reported on
    // the sysop's normal screen.
    OpenedConfiguration configuration = OpenConfiguration(clock);
    host::StderrHold hold;
    // A hang-up gives the terminal back and then ends setdesk by that
    // signal, so the parent sees why.
    host::EndOnHangUp();
    TerminalDeskIo io(host::kStandardInput, host::kStandardOutput);
    Desk desk(io);
    BrightBackgroundMode(desk, true);
    try {
      ConfigurationEditor(desk, configuration);
    } catch (const host::ProgramExit& exit) {
      farewell = desk.farewell;
      throw;
    }
  } catch (const host::ProgramExit& exit) {
    code = exit.code();
  }
  std::string out;
  for (const auto& line : farewell) out += ConsoleText(line) + "\n";
  if (!out.empty()) WriteOut(out);
  return code;
}

}  // namespace setup
