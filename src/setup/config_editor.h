#pragma once
// The configuration editor: setdesk's start-up, title screen, top menu and
// the editors of every configuration field. The limits table and the user
// accounts have managers of their own (limits_manager.h, account_manager.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/clock.h"
#include "host/file.h"
#include "records/configuration.h"
#include "setup/kit.h"

namespace setup {

inline constexpr const char* kConfigurationFileName = "Tolvane.Cfg";

// StartupCheck: what start-up found in the current directory.
enum class ConfigurationFileCheck { Missing, WrongSize, Present };
ConfigurationFileCheck CheckConfigurationFile();

// OpenConfiguration: opens the existing file and reads its record, or
// creates it with every default, today's date and RaImport, and writes it.
// The file stays open for the whole run.
struct OpenedConfiguration {
  host::RecordFile file;  // one 470-byte record
  records::ConfigurationRecord record;
};
OpenedConfiguration OpenConfiguration(host::Clock& clock);

// The Logfile Path editor's length (the record holds 60).
inline constexpr size_t kLogfileFieldLength = 58;

// ProposedLogPath: a new configuration's log: the home directory's own
// path followed by "TOLVANE.LOG" when the Logfile Path editor shows it
// whole, else the relative "TOLVANE.LOG".
std::string ProposedLogPath(std::string_view home);

// SaveConfiguration: the record in memory written over "Tolvane.Cfg", under
// the file's lock, keeping the LastMaintenanceDate the file holds (taken
// into the record too). Its steps name the file as it is on disk.
host::FileResult SaveConfiguration(OpenedConfiguration& c);

// RaImport: copies the four RemoteAccess texts over a new record when RA
// names a directory with a 6331-byte Config.Ra.
void RaImport(records::ConfigurationRecord& record);

// ConfigurationEditor: draws the title screen and runs the top menu until
// "Save & Exit" or "Exit Without Save" ends the program (host::ProgramExit
// with code 0; desk.farewell then holds the thank-you line).
[[noreturn]] void ConfigurationEditor(Desk& desk, OpenedConfiguration& configuration);

// The screens, for tests.
void TitleScreen(Desk& desk);
void ProgramInfoScreen(Desk& desk);
[[noreturn]] void ThankYouScreen(Desk& desk);

// The texts of the thank-you line.
std::string ThankYouText();

}  // namespace setup
