/*
 * Shows short messages in a fixed box and replaces whole files, telling the sysop when that fails.
 * RewriteFileOrSay passes a failure's text to FileFailureBox, which splits it into lines for
 * MessageBox; that waits for a key and then restores the window, cursor and attribute it found.
 */
#include "setup/file_rewrite.h"

#include <string>
#include <vector>

namespace setup {

using screen::Attribute;

namespace {

constexpr int kBoxRow = 10;
constexpr int kBoxColumn = 5;
constexpr int kBoxHeight = 8;
constexpr int kBoxWidth = 72;
constexpr size_t kTextWidth = kBoxWidth - 4;

}  // namespace

void MessageBox(Desk& desk, const std::vector<std::string>& lines) {
  auto& s = desk.screen();
  const screen::Window window = s.CurrentWindow();
  const screen::Position cursor = s.Cursor();
  const uint8_t attribute = s.CurrentAttribute();
  UseWholeScreen(desk);
  ShadowedBox(desk, kBoxRow, kBoxColumn, kBoxHeight, kBoxWidth);
  // Four lines at most: they take rows 11 to 14, and the prompt stands on row 16 of a box that
  // ends at row 17.
  for (size_t i = 0; i < lines.size() && i < 4; ++i)
    WriteAt(desk, kBoxRow + 1 + static_cast<int>(i), kBoxColumn + 2, i == 0 ? Attribute(14, 0) : Attribute(15, 0),
            lines[i].substr(0, kTextWidth));
  WriteAt(desk, kBoxRow + kBoxHeight - 2, kBoxColumn + 2, Attribute(11, 0), "Press a key to go on.");
  desk.WaitKey();
  s.SetWindow(window);
  s.SetCursor(cursor);
  s.SetAttribute(attribute);
}

void FileFailureBox(Desk& desk, std::string_view file_name, std::string_view reason, FileUse use) {
  std::vector<std::string> lines = {std::string(file_name) +
                                    (use == FileUse::Writing ? " could not be written:" : " could not be read:")};
  // The reason names a Linux path, which may be long: it is wrapped, and
  // the system's error text after its last ": " has a line of its own.
  const size_t colon = reason.rfind(": ");
  const std::string_view where = colon == std::string_view::npos ? reason : reason.substr(0, colon + 1);
  // Stops at three lines, the heading included, so that the error text still fits as the fourth.
  // The place thus gets two rows of 68 characters, and anything past 136 is dropped.
  for (size_t at = 0; at < where.size() && lines.size() < 3; at += kTextWidth)
    lines.push_back(std::string(where.substr(at, kTextWidth)));
  if (colon != std::string_view::npos) lines.push_back(std::string(reason.substr(colon + 2)));
  MessageBox(desk, lines);
}

bool RewriteFileOrSay(Desk& desk, std::string_view dos_path, std::span<const uint8_t> bytes) {
  const host::FileResult outcome = host::ReplaceWholeFile(dos_path, bytes);
  if (outcome.Ok()) return true;
  FileFailureBox(desk, dos_path, outcome.Text());
  return false;
}

}  // namespace setup
