#pragma once
// The configuration file "Tolvane.Cfg": load with the size test, save as
// record 0, Farlink's load, and the texts the programs print about it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/file.h"
#include "records/configuration.h"

namespace records {

inline constexpr std::string_view ConfigurationFileName = "Tolvane.Cfg";
// Farlink names the file in this spelling; DOS names ignore case.
inline constexpr std::string_view ProcessorConfigurationFileName = "Tolvane.cfg";

// ConfigurationPath: the directory (ending in a separator, or empty for the
// current directory) followed by "Tolvane.Cfg".
std::string ConfigurationPath(std::string_view directory);

enum class ConfigurationState {
  kLoaded,     // the record is valid
  kMissing,    // no such file
  kWrongSize,  // any size but 470 (or, for Farlink's load, fewer than 470)
};

struct ConfigurationLoad {
  ConfigurationState state = ConfigurationState::kMissing;
  ConfigurationRecord record;  // valid only when state is kLoaded
  uint64_t file_size = 0;
};

// LoadConfiguration: the door's and Setdesk's load. Takes the size of the
// opened file; only exactly 470 bytes are read. Any other failure to open
// or read stops with the input/output error report.
[[nodiscard]] ConfigurationLoad LoadConfiguration(std::string_view path);

// LoadProcessorConfiguration: Farlink's load: the first 470 bytes, with no
// size test; a file shorter than that is refused as kWrongSize, since its
// record cannot be read whole.
[[nodiscard]] ConfigurationLoad LoadProcessorConfiguration(std::string_view path = ProcessorConfigurationFileName);

// ReadConfiguration: record 0 of a file a program keeps open (Setdesk).
ConfigurationRecord ReadConfiguration(const host::RecordFile& file);

// SaveConfiguration: writes the whole record as record 0 of the file, which
// is created when missing. The file stays 470 bytes.
void SaveConfiguration(std::string_view path, const ConfigurationRecord& record);
void SaveConfiguration(host::RecordFile& file, const ConfigurationRecord& record);

// CreateConfiguration: a new file, empty first, then the record written.
void CreateConfiguration(std::string_view path, const ConfigurationRecord& record);

// ConfigurationMissingText: the door's line, "Tolvane.Cfg Not Found - Run
// Setdesk.Exe".
std::string ConfigurationMissingText();

// VersionConflictLines: the three lines the door and Setdesk print for a
// file of the wrong size ("·" is CP437 250).
std::vector<std::string> VersionConflictLines();

// ProcessorConfigurationMissingText: Farlink's line, " · TOLVANE.CFG Can't
// Be Found In Current Directory ·".
std::string ProcessorConfigurationMissingText();

}  // namespace records
