#pragma once
// The processor's console: the local screen only, never the caller. Lines
// the processor colourises are written as LocalColourText writes them, each
// character in the fixed-palette colour of its class; other lines keep the
// colour left by the output before them. Texts are code page 437 and reach
// the sysop's terminal as UTF-8. Colours and the screen clear are sent only
// to a terminal, so a scheduler's log gets plain lines.

#include <ostream>
#include <string>
#include <string_view>

namespace interbbs {

class ProcessorConsole {
 public:
  ProcessorConsole(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}

  // LocalColourText: the text coloured by class, the line not ended.
  void LocalColourText(std::string_view cp437);
  // ColourLine: LocalColourText and the end of the line.
  void ColourLine(std::string_view cp437);
  // Line: the text in the colour left before, and the end of the line.
  void Line(std::string_view cp437);
  void EndLine();
  void ClearScreen();
  // Finish: back to the terminal's own colours at the end of the run.
  void Finish();

 private:
  void Write(std::string_view cp437);
  std::ostream& out_;
  bool terminal_;
  bool coloured_ = false;
};

// ForegroundSgr: a foreground colour (0 to 15) on black, in the ANSI-BBS
// form the door layer sends: light blue (9) is ESC[0;1;34;40m.
std::string ForegroundSgr(int colour);

}  // namespace interbbs
