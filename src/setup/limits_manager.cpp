#include "setup/limits_manager.h"

#include <cstring>
#include <optional>
#include <string>

#include "host/file.h"
#include "host/path.h"
#include "host/whole_file.h"
#include "records/limits.h"
#include "setup/file_rewrite.h"
#include "setup/limits_rules.h"
#include "setup/number_text.h"

namespace setup {

using records::LimitsEntry;
using records::LimitsTable;
using screen::Attribute;

namespace {

// ReadTable: entries 0 to 13, read afresh. A file that cannot be opened is
// told in the failure box (the sysop may hold unsaved configuration edits).
// A damaged table of fewer than 14 entries cannot be read: as every damaged
// file, it ends the program with the error report, and is never repaired.
std::optional<LimitsTable> ReadTable(Desk& desk) {
  int error = 0;
  auto file = host::BinaryFile::TryOpen(kLimitsFileName, host::Access::ReadOnly, &error);
  if (!file) {
    FileFailureBox(desk, kLimitsFileName, "open " + host::HostPath(kLimitsFileName) + ": " + std::strerror(error),
                   FileUse::Reading);
    return std::nullopt;
  }
  std::array<uint8_t, records::kLimitsTableSize> bytes{};
  file->ReadAt(0, bytes);
  return records::DecodeLimitsTable(bytes);
}

void EditEntry(Desk& desk, LimitsEntry& entry, int row) {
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
}

}  // namespace

void LimitsManager(Desk& desk) {
  UseWholeScreen(desk);
  ShadowedBox(desk, 5, 8, 17, 65);
  if (!host::FileExists(kLimitsFileName)) {
    // Created whole or not at all: a table cut short by a full disk would
    // stop every door start.
    auto bytes = records::EncodeLimitsTable(LimitsTable{});
    const host::FileResult created = host::CreateWholeFile(kLimitsFileName, bytes);
    if (!created.Ok() && !created.IsTargetExists()) {
      FileFailureBox(desk, kLimitsFileName, created.Text());
      UseWholeScreen(desk);
      return;
    }
  }
  auto& s = desk.screen();
  for (;;) {
    std::optional<LimitsTable> table = ReadTable(desk);
    if (!table) break;
    std::vector<std::string> rows;
    for (const auto& entry : *table) rows.push_back(LimitsRow(entry));
    HelpLine(desk, "Edit User Limits Configuration - NOTE: You Must Define Max & Min Limits");
    s.SetAttribute(Attribute(15, 0));
    ConfineWriting(desk, 6, 9, 20, 71, true);
    s.SetAttribute(Attribute(11, 0));
    s.Write(kLimitsHeading);
    int chosen = ListPicker(desk, 1, rows, MenuLayout::At(2, 2, 61));
    // The entry, and then the table around it, are read again: the file
    // may have changed while the list waited for a key. The edited entry
    // and the sort go out in one rewrite, so a crash leaves the old table
    // or the new one.
    std::optional<LimitsEntry> edited;
    if (chosen > 0) {
      if (auto fresh = ReadTable(desk)) {
        edited = (*fresh)[static_cast<size_t>(chosen - 1)];
        EditEntry(desk, *edited, chosen);
      }
    }
    table = ReadTable(desk);
    if (!table) break;
    if (edited) (*table)[static_cast<size_t>(chosen - 1)] = *edited;
    records::SortLimitsTable(*table);
    auto bytes = records::EncodeLimitsTable(*table);
    if (!RewriteFileOrSay(desk, kLimitsFileName, bytes)) break;
    if (chosen == 0) break;
  }
  UseWholeScreen(desk);
  s.SetAttribute(Attribute(15, 0));
}

}  // namespace setup
