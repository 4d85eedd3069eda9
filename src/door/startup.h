#pragma once
// The door's run: start-up in its fixed order, the opening screen, the
// waiting messages, the main menu and the shutdown.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace door {

class Door;

// RunDoor: the whole run for the command-line parameters (without the
// program name) and the value of TOLVN. Returns the exit code of a normal
// end; every early end (start-up errors, /M, lost carrier, time expired)
// unwinds through host::ProgramExit with its code.
int RunDoor(Door& door, const std::vector<std::string>& parameters, const std::optional<std::string>& tolvn);

// StartUp: steps 1 to 17, from the home directory to the caller's limits.
void StartUp(Door& door, const std::vector<std::string>& parameters, const std::optional<std::string>& tolvn);

// RefuseStart: a fatal start-up condition found after the log was opened:
// the sysop's message on the local screen, the log line, the log closed,
// the caller told (TellCallerClosed) and the run ended with exit code 0.
[[noreturn]] void RefuseStart(Door& door, std::string_view message, std::string_view log_rest,
                              std::string_view reason);

// TellCallerClosed: when the caller's line is known (the layer runs on it,
// or the host put it on the standard streams or a socket), one plain line
// there: "The bank is closed: <reason>. Returning to the BBS."
void TellCallerClosed(Door& door, std::string_view reason);

// RobberyQuestion: the welcome screen of a new caller; true for "Y".
bool RobberyQuestion(Door& door);

// TitlePage: the opening and the closing screen: cleared with the status
// line, eight empty lines, before_title and the title in the fixed palette,
// "For RemoteAccess v2.0x", last_line, and a pause of 1400 ms.
void TitlePage(Door& door, std::string_view before_title, std::string_view last_line);

// OpeningScreen: the title, "Loading ..." and the 1400 ms pause.
void OpeningScreen(Door& door);

}  // namespace door
