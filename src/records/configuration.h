#pragma once
// ConfigurationRecord: the one 470-byte record of "Tolvane.Cfg", the sysop's
// settings for all three programs. The file's size is its version mark.
// Its layout is the table after the struct.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "host/clock.h"
#include "records/counted_string.h"
#include "records/field_table.h"

namespace records {

struct ConfigurationRecord {
  static constexpr size_t kSize = 470;
  using Bytes = std::array<uint8_t, kSize>;

  std::array<uint8_t, 80> HeaderText{};
  uint8_t EndOfTextMark = 0;
  uint8_t FillCharacter = 0;
  CountedString<20> LastMaintenanceDate;
  CountedString<60> SysOpName;
  CountedString<60> BbsName;
  CountedString<60> MessagePath;
  CountedString<60> LogfilePath;
  CountedString<70> ExternalChat;
  CountedString<16> SpareText;
  uint16_t SpareWord1 = 0;
  uint16_t SpareWord2 = 0;
  uint16_t RobSuccessRate = 0;
  uint16_t RobAttemptLimit = 0;
  int16_t DailyTimeInterest = 0;
  int16_t DailyByteInterest = 0;
  uint8_t SpareByte = 0;
  uint16_t SpareWord3 = 0;
  uint8_t FlashingPrompts = 0;
  uint8_t EnableRobbing = 0;
  uint8_t EnableTransfers = 0;
  uint8_t EnableBuying = 0;
  uint8_t SpareFlag = 0;
  uint8_t ShowSuccessRate = 0;
  uint8_t ColorLinesDark = 0;
  uint8_t ColorLinesLight = 0;
  uint8_t ColorHeaderText = 0;
  uint8_t ColorHeaderBackground = 0;
  uint8_t ColorFillCharacter = 0;
  uint8_t ColorNumbers = 0;
  uint8_t ColorInformationText = 0;
  uint8_t ColorMenuOptionText = 0;
  uint8_t ColorHotKeys = 0;
  uint8_t ColorStrPunctuation = 0;
  uint8_t ColorStrNumbers = 0;
  uint8_t ColorStrUpperCase = 0;
  uint8_t ColorStrLowerCase = 0;
  uint8_t ColorStrHighBit = 0;

  Bytes Encode() const;
  // Decode: exactly kSize bytes.
  static ConfigurationRecord Decode(std::span<const uint8_t> bytes);
};

// Layout, little-endian:
//   OFFSET SIZE FIELD
//        0   80 HeaderText (blank-padded, no length byte)
//       80    1 EndOfTextMark (0x1A)
//       81    1 FillCharacter
//       82   21 LastMaintenanceDate   counted string of 20, MM-DD-YYYY
//      103   61 SysOpName             counted string of 60
//      164   61 BbsName               counted string of 60
//      225   61 MessagePath           counted string of 60
//      286   61 LogfilePath           counted string of 60
//      347   71 ExternalChat          counted string of 70
//      418   17 SpareText             counted string of 16
//      435    2 SpareWord1
//      437    2 SpareWord2
//      439    2 RobSuccessRate
//      441    2 RobAttemptLimit
//      443    2 DailyTimeInterest     signed
//      445    2 DailyByteInterest     signed
//      447    1 SpareByte
//      448    2 SpareWord3
//      450    6 FlashingPrompts, EnableRobbing, EnableTransfers, EnableBuying,
//               SpareFlag, ShowSuccessRate (boolean bytes, non-zero is on)
//      456   14 colours, ColorLinesDark .. ColorStrHighBit
//
// Boolean bytes are kept as stored (any non-zero value is on), so a record
// read and saved again is unchanged byte for byte.
inline constexpr FieldTable kConfigurationFields{
    "ConfigurationRecord", ConfigurationRecord::kSize,
    Field{0, 80, kBytes, &ConfigurationRecord::HeaderText},
    Field{80, 1, kU8, &ConfigurationRecord::EndOfTextMark},
    Field{81, 1, kU8, &ConfigurationRecord::FillCharacter},
    Field{82, 21, kCounted, &ConfigurationRecord::LastMaintenanceDate},
    Field{103, 61, kCounted, &ConfigurationRecord::SysOpName},
    Field{164, 61, kCounted, &ConfigurationRecord::BbsName},
    Field{225, 61, kCounted, &ConfigurationRecord::MessagePath},
    Field{286, 61, kCounted, &ConfigurationRecord::LogfilePath},
    Field{347, 71, kCounted, &ConfigurationRecord::ExternalChat},
    Field{418, 17, kCounted, &ConfigurationRecord::SpareText},
    Field{435, 2, kU16, &ConfigurationRecord::SpareWord1},
    Field{437, 2, kU16, &ConfigurationRecord::SpareWord2},
    Field{439, 2, kU16, &ConfigurationRecord::RobSuccessRate},
    Field{441, 2, kU16, &ConfigurationRecord::RobAttemptLimit},
    Field{443, 2, kI16, &ConfigurationRecord::DailyTimeInterest},
    Field{445, 2, kI16, &ConfigurationRecord::DailyByteInterest},
    Field{447, 1, kU8, &ConfigurationRecord::SpareByte},
    Field{448, 2, kU16, &ConfigurationRecord::SpareWord3},
    Field{450, 1, kBoolean, &ConfigurationRecord::FlashingPrompts},
    Field{451, 1, kBoolean, &ConfigurationRecord::EnableRobbing},
    Field{452, 1, kBoolean, &ConfigurationRecord::EnableTransfers},
    Field{453, 1, kBoolean, &ConfigurationRecord::EnableBuying},
    Field{454, 1, kBoolean, &ConfigurationRecord::SpareFlag},
    Field{455, 1, kBoolean, &ConfigurationRecord::ShowSuccessRate},
    Field{456, 1, kU8, &ConfigurationRecord::ColorLinesDark},
    Field{457, 1, kU8, &ConfigurationRecord::ColorLinesLight},
    Field{458, 1, kU8, &ConfigurationRecord::ColorHeaderText},
    Field{459, 1, kU8, &ConfigurationRecord::ColorHeaderBackground},
    Field{460, 1, kU8, &ConfigurationRecord::ColorFillCharacter},
    Field{461, 1, kU8, &ConfigurationRecord::ColorNumbers},
    Field{462, 1, kU8, &ConfigurationRecord::ColorInformationText},
    Field{463, 1, kU8, &ConfigurationRecord::ColorMenuOptionText},
    Field{464, 1, kU8, &ConfigurationRecord::ColorHotKeys},
    Field{465, 1, kU8, &ConfigurationRecord::ColorStrPunctuation},
    Field{466, 1, kU8, &ConfigurationRecord::ColorStrNumbers},
    Field{467, 1, kU8, &ConfigurationRecord::ColorStrUpperCase},
    Field{468, 1, kU8, &ConfigurationRecord::ColorStrLowerCase},
    Field{469, 1, kU8, &ConfigurationRecord::ColorStrHighBit},
};
static_assert(kConfigurationFields.Sound());

// ConfigurationHeaderText: "Tolvane 0.50  Configuration File", padded to 80.
std::string ConfigurationHeaderText();

// DefaultColours: the fourteen colour bytes in file order, as a new file
// has them and "Default Settings" restores them.
inline constexpr std::array<uint8_t, 14> DefaultColours = {1, 9, 11, 1, 9, 14, 7, 11, 9, 9, 11, 7, 15, 1};

// RestoreDefaultColours: sets the fourteen colours to DefaultColours.
void RestoreDefaultColours(ConfigurationRecord& record);

// DefaultConfiguration: a new configuration with every default, and today's
// date as LastMaintenanceDate (so the first maintenance runs on a later day).
ConfigurationRecord DefaultConfiguration(const host::DateTime& today);

// MaintenanceDue: true when LastMaintenanceDate differs from today's date
// text in any way (older form, empty, a future date).
bool MaintenanceDue(const ConfigurationRecord& record, const host::DateTime& today);

}  // namespace records
