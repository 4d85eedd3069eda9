/*
 * Checks the editing rules of one input field with no screen or key source. FieldState holds the
 * text and a cursor position counted from 1; FieldKey applies one key to it and tells whether
 * editing goes on, is accepted or is cancelled.
 */
#include "setup/field_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace setup {
namespace {

// Gives the outcome of the last key only, and Editing for an empty list.
FieldOutcome Type(FieldState& f, const std::vector<Key>& keys) {
  FieldOutcome last = FieldOutcome::Editing;
  for (Key k : keys) last = FieldKey(f, k);
  return last;
}

std::vector<Key> Text(std::string_view s) {
  std::vector<Key> keys;
  // The cast keeps characters above 127 from turning negative where char is signed.
  for (char c : s) keys.push_back(PlainKey(static_cast<uint8_t>(c)));
  return keys;
}

TEST(FieldRules, StartsBehindTheText) {
  // The position is length + 1: 4 for "123", and 6 once "1234567" is cut to five.
  auto f = FieldState::StartField("123", 5);
  EXPECT_EQ(f.position, 4u);
  auto cut = FieldState::StartField("1234567", 5);
  EXPECT_EQ(cut.text, "12345");
  EXPECT_EQ(cut.position, 6u);
}

TEST(FieldRules, FiveDelsAtTheStartEmptyAFullFieldThenItTakesFiveAgain) {
  auto f = FieldState::StartField("12345", 5);
  // Each Del takes the character under the cursor, which stays at 1.
  Type(f, {kHome, kDel, kDel, kDel, kDel, kDel});
  EXPECT_EQ(f.text, "");
  EXPECT_EQ(f.position, 1u);
  Type(f, Text("67890"));
  EXPECT_EQ(f.text, "67890");
  EXPECT_EQ(f.position, 6u);
}

TEST(FieldRules, FullFieldIgnoresASixthCharacterAndBackspaceAtOneDoesNothing) {
  auto f = FieldState::StartField("12345", 5);
  Type(f, Text("6"));
  EXPECT_EQ(f.text, "12345");
  Type(f, {kHome, kBackspace});
  EXPECT_EQ(f.text, "12345");
  EXPECT_EQ(f.position, 1u);
  Type(f, Text("0"));  // full: no insertion in the middle either
  EXPECT_EQ(f.text, "12345");
}

TEST(FieldRules, CtrlYThenEscCancelsAndEnterAccepts) {
  auto f = FieldState::StartField("hello", 10);
  EXPECT_EQ(FieldKey(f, kCtrlY), FieldOutcome::Editing);
  EXPECT_EQ(f.text, "");
  EXPECT_EQ(f.position, 1u);
  // The state does not remember that it was cancelled: the Enter that follows is still accepted.
  EXPECT_EQ(FieldKey(f, kEsc), FieldOutcome::Cancelled);
  EXPECT_EQ(FieldKey(f, kEnter), FieldOutcome::Accepted);
}

TEST(FieldRules, InsertInTheMiddleAndMoveWithinBounds) {
  auto f = FieldState::StartField("ac", 5);
  Type(f, {kLeft});
  // Left took the cursor from 3 to 2, so b goes in before c and the cursor moves to 3.
  Type(f, Text("b"));
  EXPECT_EQ(f.text, "abc");
  EXPECT_EQ(f.position, 3u);
  Type(f, {kRight, kRight, kRight});  // stops just behind the text
  EXPECT_EQ(f.position, 4u);
  Type(f, {kHome, kLeft});  // never before the first character
  EXPECT_EQ(f.position, 1u);
  Type(f, {kEnd});
  EXPECT_EQ(f.position, 4u);
  Type(f, {kBackspace});
  EXPECT_EQ(f.text, "ab");
  EXPECT_EQ(f.position, 3u);
  Type(f, {kHome, kRight, kDel});
  EXPECT_EQ(f.text, "a");
  EXPECT_EQ(f.position, 2u);
  Type(f, {kDel});  // nothing under the cursor
  EXPECT_EQ(f.text, "a");
}

TEST(FieldRules, IgnoredControlsAndExtendedKeysAndInsertedHighCharacters) {
  auto f = FieldState::StartField("x", 10);
  std::vector<Key> ignored = {kTab, ExtendedKey(kUpCode), ExtendedKey(kDownCode), ExtendedKey(73)};
  const uint8_t controls[] = {1, 2, 7, 10, 11, 12, 14, 20, 24, 26};
  for (uint8_t c : controls) ignored.push_back(PlainKey(c));
  for (Key k : ignored) EXPECT_EQ(FieldKey(f, k), FieldOutcome::Editing);
  EXPECT_EQ(f.text, "x");
  EXPECT_EQ(f.position, 2u);
  // 127 is text here, not a delete key.
  Type(f, {PlainKey(127), PlainKey(128), PlainKey(255), PlainKey('H')});
  EXPECT_EQ(f.text, std::string("x\x7f\x80\xffH"));
}

}  // namespace
}  // namespace setup
