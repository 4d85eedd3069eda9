#include "setup/limits_manager.h"

#include "host/file.h"
#include "host/path.h"
#include "records/limits.h"
#include "setup/file_rewrite.h"
#include "setup/limits_rules.h"
#include "setup/number_text.h"

namespace setup {

using records::LimitsEntry;
using records::LimitsTable;
using screen::Attribute;

namespace {

LimitsTable ReadTable(host::RecordFile& file) {
  LimitsTable table;
  // A table of fewer than 14 entries cannot be read: the read past its end
  // ends the program with the error report.
  for (size_t i = 0; i < records::kLimitsEntryCount; ++i) {
    LimitsEntry::Bytes bytes{};
    file.Read(i, bytes);
    table[i] = LimitsEntry::Decode(bytes);
  }
  return table;
}

void EditEntry(Desk& desk, host::RecordFile& file, int row) {
  LimitsEntry::Bytes bytes{};
  file.Read(static_cast<uint64_t>(row - 1), bytes);
  LimitsEntry entry = LimitsEntry::Decode(bytes);
  auto& s = desk.screen();
  for (size_t i = 0; i < kLimitsColumns.size(); ++i) {
    const LimitsColumn& column = kLimitsColumns[i];
    HelpLine(desk, column.prompt);
    s.GoTo(row + 1, column.window_column);
    std::string text = NumberText(ColumnValue(entry, column));
    FieldEditor(desk, text, kFieldFillCharacter, 5, kFieldTextColour, kLimitsFieldFillColour);
    uint16_t value = NumberValue(text);
    if (i == 0) {
      if (!ApplyLevel(entry, value)) break;
    } else {
      SetColumnValue(entry, column, value);
    }
  }
  HelpLine(desk, "");
  bytes = entry.Encode();
  file.Write(static_cast<uint64_t>(row - 1), bytes);
}

}  // namespace

void LimitsManager(Desk& desk) {
  UseWholeScreen(desk);
  ShadowedBox(desk, 5, 8, 17, 65);
  if (!host::FileExists(kLimitsFileName)) {
    LimitsTable fresh;
    auto bytes = records::EncodeLimitsTable(fresh);
    host::BinaryFile created = host::BinaryFile::Create(kLimitsFileName);
    created.WriteAt(0, bytes);
    created.Sync();
    created.Close();
  }
  auto& s = desk.screen();
  for (;;) {
    // Opened for each pass: the rewrite below replaces the file, and a
    // handle kept from before would point at the old one.
    host::RecordFile file = host::RecordFile::Open(kLimitsFileName, LimitsEntry::kSize, host::Access::ReadWrite);
    LimitsTable table = ReadTable(file);
    std::vector<std::string> rows;
    for (const auto& entry : table) rows.push_back(LimitsRow(entry));
    HelpLine(desk, "Edit User Limits Configuration - NOTE: You Must Define Max & Min Limits");
    s.SetAttribute(Attribute(15, 0));
    ConfineWriting(desk, 6, 9, 20, 71, true);
    s.SetAttribute(Attribute(11, 0));
    s.Write(kLimitsHeading);
    int chosen = ListPicker(desk, 1, rows, MenuLayout::At(2, 2, 61));
    if (chosen > 0) EditEntry(desk, file, chosen);
    table = ReadTable(file);
    records::SortLimitsTable(table);
    file.Close();
    auto bytes = records::EncodeLimitsTable(table);
    RewriteFile(kLimitsFileName, bytes);
    if (chosen == 0) break;
  }
  UseWholeScreen(desk);
  s.SetAttribute(Attribute(15, 0));
}

}  // namespace setup
