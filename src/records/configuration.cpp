/*
 * Builds the default settings record and converts it to and from its stored bytes. Both
 * conversions walk the one field table, so a layout change belongs there. A new record starts
 * zeroed, then gets its texts, switches and colours; its date comes from the same formatter the
 * maintenance test compares against.
 */
#include "records/configuration.h"

#include "records/identity.h"
#include "records/text.h"

namespace records {

ConfigurationRecord::Bytes ConfigurationRecord::Encode() const { return kConfigurationFields.Encode(*this); }

ConfigurationRecord ConfigurationRecord::Decode(std::span<const uint8_t> bytes) {
  return kConfigurationFields.Decode<ConfigurationRecord>(bytes);
}

std::string ConfigurationHeaderText() {
  return HeaderText(std::string(ProgramName) + " " + std::string(VersionText) + " Configuration File");
}

void RestoreDefaultColours(ConfigurationRecord& c) {
  // The loop pairs these pointers with DefaultColours by index: entry 2, value 11, lands in
  // ColorHeaderText. A colour added to one list needs its partner in the other.
  uint8_t* colours[] = {&c.ColorLinesDark,      &c.ColorLinesLight,      &c.ColorHeaderText,
                        &c.ColorHeaderBackground, &c.ColorFillCharacter, &c.ColorNumbers,
                        &c.ColorInformationText, &c.ColorMenuOptionText, &c.ColorHotKeys,
                        &c.ColorStrPunctuation,  &c.ColorStrNumbers,     &c.ColorStrUpperCase,
                        &c.ColorStrLowerCase,    &c.ColorStrHighBit};
  for (size_t i = 0; i < DefaultColours.size(); ++i) *colours[i] = DefaultColours[i];
}

ConfigurationRecord DefaultConfiguration(const host::DateTime& today) {
  // ExternalChat is not assigned below, so it stays an empty string.
  ConfigurationRecord c;
  c.HeaderText = HeaderBytes(ConfigurationHeaderText());
  c.EndOfTextMark = 0x1A;
  c.FillCharacter = '*';
  c.LastMaintenanceDate = MaintenanceDateText(today);
  c.SysOpName = "System Operator";
  c.BbsName = "RemoteAccess BBS";
  c.MessagePath = "C:\\BBS\\MSG";
  c.LogfilePath = "TOLVANE.LOG";
  c.SpareText = "marble";
  c.SpareWord1 = 0;
  c.SpareWord2 = 65000;
  c.RobSuccessRate = 33;
  c.RobAttemptLimit = 3;
  c.DailyTimeInterest = 0;
  c.DailyByteInterest = 0;
  c.SpareByte = 0;
  c.SpareWord3 = 0;
  c.FlashingPrompts = 1;
  c.EnableRobbing = 1;
  c.EnableTransfers = 1;
  c.EnableBuying = 1;
  c.SpareFlag = 1;
  c.ShowSuccessRate = 0;
  RestoreDefaultColours(c);
  return c;
}

bool MaintenanceDue(const ConfigurationRecord& record, const host::DateTime& today) {
  // str() stops at the stored length, so leftover bytes after the date do not affect the result.
  return record.LastMaintenanceDate.str() != MaintenanceDateText(today);
}

}  // namespace records
