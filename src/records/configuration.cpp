#include "records/configuration.h"

#include "records/identity.h"
#include "records/text.h"

namespace records {

ConfigurationRecord::Bytes ConfigurationRecord::Encode() const {
  Bytes bytes{};
  ByteWriter w(bytes);
  w.Bytes(HeaderText);
  w.U8(EndOfTextMark);
  w.U8(FillCharacter);
  LastMaintenanceDate.Encode(w);
  SysOpName.Encode(w);
  BbsName.Encode(w);
  MessagePath.Encode(w);
  LogfilePath.Encode(w);
  ExternalChat.Encode(w);
  SpareText.Encode(w);
  w.U16(SpareWord1);
  w.U16(SpareWord2);
  w.U16(RobSuccessRate);
  w.U16(RobAttemptLimit);
  w.I16(DailyTimeInterest);
  w.I16(DailyByteInterest);
  w.U8(SpareByte);
  w.U16(SpareWord3);
  for (uint8_t v : {FlashingPrompts, EnableRobbing, EnableTransfers, EnableBuying, SpareFlag, ShowSuccessRate,
                    ColorLinesDark, ColorLinesLight, ColorHeaderText, ColorHeaderBackground, ColorFillCharacter,
                    ColorNumbers, ColorInformationText, ColorMenuOptionText, ColorHotKeys, ColorStrPunctuation,
                    ColorStrNumbers, ColorStrUpperCase, ColorStrLowerCase, ColorStrHighBit})
    w.U8(v);
  RequireWhole(w.Done(), "ConfigurationRecord");
  return bytes;
}

ConfigurationRecord ConfigurationRecord::Decode(std::span<const uint8_t> bytes) {
  RequireWhole(bytes.size() == kSize, "ConfigurationRecord");
  ConfigurationRecord c;
  ByteReader r(bytes);
  r.Bytes(c.HeaderText);
  c.EndOfTextMark = r.U8();
  c.FillCharacter = r.U8();
  c.LastMaintenanceDate.Decode(r);
  c.SysOpName.Decode(r);
  c.BbsName.Decode(r);
  c.MessagePath.Decode(r);
  c.LogfilePath.Decode(r);
  c.ExternalChat.Decode(r);
  c.SpareText.Decode(r);
  c.SpareWord1 = r.U16();
  c.SpareWord2 = r.U16();
  c.RobSuccessRate = r.U16();
  c.RobAttemptLimit = r.U16();
  c.DailyTimeInterest = r.I16();
  c.DailyByteInterest = r.I16();
  c.SpareByte = r.U8();
  c.SpareWord3 = r.U16();
  for (uint8_t* v : {&c.FlashingPrompts, &c.EnableRobbing, &c.EnableTransfers, &c.EnableBuying, &c.SpareFlag,
                     &c.ShowSuccessRate, &c.ColorLinesDark, &c.ColorLinesLight, &c.ColorHeaderText,
                     &c.ColorHeaderBackground, &c.ColorFillCharacter, &c.ColorNumbers, &c.ColorInformationText,
                     &c.ColorMenuOptionText, &c.ColorHotKeys, &c.ColorStrPunctuation, &c.ColorStrNumbers,
                     &c.ColorStrUpperCase, &c.ColorStrLowerCase, &c.ColorStrHighBit})
    *v = r.U8();
  RequireWhole(r.Done(), "ConfigurationRecord");
  return c;
}

std::string ConfigurationHeaderText() {
  return HeaderText(std::string(ProgramName) + " " + std::string(VersionText) + " Configuration File");
}

void RestoreDefaultColours(ConfigurationRecord& c) {
  uint8_t* colours[] = {&c.ColorLinesDark,      &c.ColorLinesLight,      &c.ColorHeaderText,
                        &c.ColorHeaderBackground, &c.ColorFillCharacter, &c.ColorNumbers,
                        &c.ColorInformationText, &c.ColorMenuOptionText, &c.ColorHotKeys,
                        &c.ColorStrPunctuation,  &c.ColorStrNumbers,     &c.ColorStrUpperCase,
                        &c.ColorStrLowerCase,    &c.ColorStrHighBit};
  for (size_t i = 0; i < DefaultColours.size(); ++i) *colours[i] = DefaultColours[i];
}

ConfigurationRecord DefaultConfiguration(const host::DateTime& today) {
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
  return record.LastMaintenanceDate.str() != MaintenanceDateText(today);
}

}  // namespace records
