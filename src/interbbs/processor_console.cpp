/*
 * Sends code page 437 text to the output stream as UTF-8, with colour sequences added on a
 * terminal. Text passes through Write, which neither ends the line nor flushes; its callers do
 * both as needed. LocalColourText notes in coloured_ that a colour went out, and Finish resets the
 * terminal only then.
 */
#include "interbbs/processor_console.h"

#include <string>

#include "screen/ansi.h"
#include "screen/colour_classes.h"
#include "screen/cp437.h"

namespace interbbs {

// Only the low four bits count, so 16 gives colour 0.
std::string ForegroundSgr(int colour) { return screen::AnsiColourSequence(static_cast<uint8_t>(colour & 0x0F)); }

void ProcessorConsole::Write(std::string_view cp437) { out_ << screen::Cp437ToUtf8(cp437); }

void ProcessorConsole::LocalColourText(std::string_view cp437) {
  for (const screen::ColourRun& run : screen::ColourRuns(cp437, screen::kFixedPalette)) {
    if (terminal_ && run.foreground != screen::kKeepColour) {
      out_ << ForegroundSgr(run.foreground);
      coloured_ = true;
    }
    Write(run.text);
  }
  out_.flush();
}

void ProcessorConsole::ColourLine(std::string_view cp437) {
  LocalColourText(cp437);
  EndLine();
}

void ProcessorConsole::Line(std::string_view cp437) {
  Write(cp437);
  EndLine();
}

void ProcessorConsole::EndLine() {
  out_ << "\n";
  out_.flush();
}

void ProcessorConsole::ClearScreen() {
  if (terminal_) out_ << "\x1b[2J\x1b[H";
  out_.flush();
}

}  // namespace interbbs

namespace interbbs {

void ProcessorConsole::Finish() {
  if (coloured_) out_ << "\x1b[0m";
  // Cleared so that a second Finish sends no second reset.
  coloured_ = false;
  out_.flush();
}

}  // namespace interbbs
