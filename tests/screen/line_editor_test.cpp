// The read-line editor key by key: what each key leaves in the line and
// what it echoes. The door's tests see its result on the caller's screen;
// these look at the cases that leave no trace there (an echo of nothing,
// an extended key whose scan code is also a character, keys after Enter).

#include "screen/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace screen {
namespace {

using namespace std::string_literals;

// Backspace moves the cursor left, the blank overwrites the character, and the second backspace
// returns the cursor to the freed column.
const std::string kRubOut = "\b \b";

// A count of zero or less gives an empty string.
std::string Times(int n, const std::string& text) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// Each case runs a fresh editor and compares the joined echo, so a wrong echo shows up in the
// total, not at the key that gave it.
TEST(LineEditor, KeysGiveTheLineAndTheEcho) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    size_t maximum;
    bool upper_case;
    std::string line;
    std::string echo;  // every key's echo, in order
  };
  // Taking a std::string lets a literal with the s suffix carry a NUL into the keys. The cast
  // keeps bytes such as 0x80 from turning negative where char is signed.
  const auto plain = [](const std::string& text) {
    std::vector<Key> keys;
    for (char c : text) keys.push_back(PlainKey(static_cast<uint8_t>(c)));
    return keys;
  };
  // In the Ctrl-Y word case the five rub-outs are two trailing blanks, the two letters of "bc" and
  // one of the two blanks before it, which leaves "a ". In the last full-field case the "c" is
  // refused, so the backspace takes the "b" and "d" fits again.
  const std::vector<Case> cases = {
      {"typed", plain("ab"), 10, false, "ab", "ab"},
      {"upper case", plain("aZ1"), 10, true, "AZ1", "AZ1"},
      {"backspace at the start echoes nothing", plain("\b\x7f"), 10, false, "", ""},
      {"backspace and DEL rub out one each", plain("abc\b\x7f"), 10, false, "a", "abc" + Times(2, kRubOut)},
      {"Ctrl-X on an empty line echoes nothing", plain("\x18"), 10, false, "", ""},
      {"Ctrl-X rubs out every character", plain("ab c\x18"), 10, false, "", "ab c" + Times(4, kRubOut)},
      {"Ctrl-Y on an empty line echoes nothing", plain("\x19"), 10, false, "", ""},
      {"Ctrl-Y on blanks only rubs them all out", plain("   \x19"), 10, false, "", "   " + Times(3, kRubOut)},
      {"Ctrl-Y takes the word, the blanks after it and one blank before",
       plain("a  bc  \x19"), 10, false, "a ", "a  bc  " + Times(5, kRubOut)},
      {"Tab one short of the maximum is one blank", plain("abc\t"), 4, false, "abc ", "abc "},
      {"a full field echoes no typing and no Tab", plain("ab" "c\t"), 2, false, "ab", "ab"},
      {"a full field still rubs out", plain("abc\b" "d"), 2, false, "ad", "ab" + kRubOut + "d"},
      {"NUL, ESC and bytes past 126 do nothing", plain("\0\x1b\x7e\x80\xff"s), 10, false, "~", "~"},
      {"extended keys edit nothing, whatever their scan code",
       {PlainKey('x'), ExtendedKey('a'), ExtendedKey(8), ExtendedKey(24), ExtendedKey(9), ExtendedKey(13),
        ExtendedKey(kScanLeft, KeySide::Local)},
       10, false, "x", "x"},
      {"the local side's keys edit as the caller's",
       {PlainKey('q', KeySide::Local), PlainKey('r', KeySide::Local), PlainKey(8, KeySide::Local)}, 10, false,
       "q", "qr" + kRubOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineEditor editor(c.maximum, c.upper_case);
    std::string echo;
    for (Key key : c.keys) echo += editor.Press(key);
    // No case sends a plain Enter; the extended key with scan code 13 must not count as one.
    EXPECT_FALSE(editor.entered());
    EXPECT_EQ(editor.line(), c.line);
    EXPECT_EQ(echo, c.echo);
  }
}

TEST(LineEditor, EnterEndsTheLineAndLaterKeysChangeNothing) {
  for (KeySide side : {KeySide::Caller, KeySide::Local}) {
    // With room for ten characters, the "b" below is refused because of Enter and not because the
    // field is full.
    LineEditor editor(10, false);
    EXPECT_EQ(editor.Press(PlainKey('a', side)), "a");
    EXPECT_EQ(editor.Press(PlainKey('\r', side)), "") << "Enter echoes nothing";
    EXPECT_TRUE(editor.entered());
    // A character, a backspace, Ctrl-X and a second Enter go to the same editor in turn, with its
    // state checked after each.
    for (Key key : {PlainKey('b'), PlainKey('\b'), PlainKey(24), PlainKey('\r')}) {
      EXPECT_EQ(editor.Press(key), "");
      EXPECT_EQ(editor.line(), "a");
      EXPECT_TRUE(editor.entered());
    }
  }
}

}  // namespace
}  // namespace screen
