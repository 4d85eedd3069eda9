/*
 * Loads, saves and creates the one-record configuration file and builds the texts printed when it
 * is missing or of the wrong size. Both loads share one routine and differ only in the size they
 * accept; both path-taking writers end in the same locked save.
 */
#include "records/configuration_file.h"

#include <cerrno>

#include "host/exit.h"
#include "records/identity.h"
#include "records/text.h"

namespace records {

// No separator is added: "C:\BBS" would give "C:\BBSTolvane.Cfg".
std::string ConfigurationPath(std::string_view directory) {
  return std::string(directory) + std::string(ConfigurationFileName);
}

namespace {

ConfigurationLoad Load(std::string_view path, bool exact_size) {
  ConfigurationLoad load;
  int error = 0;
  auto file = host::BinaryFile::TryOpen(path, host::Access::ReadOnly, &error);
  if (!file) {
    // A missing file or directory is an ordinary answer: load still holds its initial kMissing.
    if (error == ENOENT || error == ENOTDIR) return load;
    host::IoErrorStop("open", path, error);
  }
  load.file_size = file->Size();
  // A 512-byte file is refused when exact_size is set and otherwise read by its first 470 bytes;
  // 469 bytes are refused either way. Testing before the read keeps a partial record from being
  // decoded.
  if (exact_size ? load.file_size != ConfigurationRecord::kSize : load.file_size < ConfigurationRecord::kSize) {
    load.state = ConfigurationState::kWrongSize;
    return load;
  }
  ConfigurationRecord::Bytes bytes{};
  file->ReadAt(0, bytes);
  load.record = ConfigurationRecord::Decode(bytes);
  load.state = ConfigurationState::kLoaded;
  return load;
}

}  // namespace

ConfigurationLoad LoadConfiguration(std::string_view path) { return Load(path, true); }

ConfigurationLoad LoadProcessorConfiguration(std::string_view path) { return Load(path, false); }

ConfigurationRecord ReadConfiguration(const host::RecordFile& file) {
  ConfigurationRecord::Bytes bytes{};
  file.Read(0, bytes);
  return ConfigurationRecord::Decode(bytes);
}

void SaveConfiguration(host::RecordFile& file, const ConfigurationRecord& record) {
  auto bytes = record.Encode();
  // Encoding comes before the lock, so a layout error throws with nothing locked or written.
  host::FileLock lock(file.file());
  file.Write(0, bytes);
}

void SaveConfiguration(std::string_view path, const ConfigurationRecord& record) {
  host::RecordFile file = host::RecordFile::OpenOrCreate(path, ConfigurationRecord::kSize);
  SaveConfiguration(file, record);
}

void CreateConfiguration(std::string_view path, const ConfigurationRecord& record) {
  // Until the save below, a load finds an empty file and reports kWrongSize, not kMissing.
  host::RecordFile file = host::RecordFile::Create(path, ConfigurationRecord::kSize);
  SaveConfiguration(file, record);
}

std::string ConfigurationMissingText() { return std::string(ProgramName) + ".Cfg Not Found - Run Setdesk.Exe"; }

std::vector<std::string> VersionConflictLines() {
  const std::string name(ProgramName);
  return {" " + DotText + " Version Conflict - " + name + ".Cfg is not compatible with " + name + " v" + std::string(VersionText) +
              " " + DotText,
          " " + DotText + " You must delete the files " + name + ".Cfg & " + name + ".Dat and then run " + DotText, " " + DotText + " Setdesk.Exe " + DotText};
}

// The file name is spelled out here, so a change to ProgramName does not reach this line.
std::string ProcessorConfigurationMissingText() { return " " + DotText + " TOLVANE.CFG Can't Be Found In Current Directory " + DotText; }

}  // namespace records
