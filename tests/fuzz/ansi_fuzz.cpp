// The ANSI interpreter over any byte stream: the cursor never leaves the
// window, and the stream fed in pieces (cut where the input's first bytes
// say) leaves exactly the screen that the stream fed whole leaves, since a
// sequence may arrive split across reads. A colour sequence fed after the
// stream sets its attribute.

#include "screen/ansi.h"
#include "screen/text_screen.h"
#include "fuzz_check.h"

namespace {

struct Run {
  screen::TextScreen screen;
  screen::AnsiInterpreter ansi{screen};
  explicit Run(uint8_t shape) {
    // The door's window (rows 1 to 23), the whole screen, or a small one.
    if (shape % 3 == 0) screen.SetWindow({1, 1, 23, 80});
    if (shape % 3 == 1) screen.SetWindow({5, 10, 12, 40});
  }
};

void CheckCursor(const screen::TextScreen& s) {
  auto c = s.Cursor();
  auto w = s.CurrentWindow();
  FUZZ_CHECK(c.row >= w.top && c.row <= w.bottom && c.column >= w.left && c.column <= w.right);
}

bool SameScreen(const screen::TextScreen& a, const screen::TextScreen& b) {
  return a.Snapshot() == b.Snapshot() && a.Cursor() == b.Cursor() && a.CurrentAttribute() == b.CurrentAttribute() &&
         a.CursorVisible() == b.CursorVisible() && a.CurrentWindow() == b.CurrentWindow();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t shape = data[0];
  const uint8_t piece = static_cast<uint8_t>(data[1] % 7 + 1);
  std::string_view stream = fuzzing::Text(data + 2, size - 2);

  Run whole(shape);
  whole.ansi.Feed(stream);
  CheckCursor(whole.screen);

  Run pieces(shape);
  for (size_t at = 0; at < stream.size(); at += piece) {
    pieces.ansi.Feed(stream.substr(at, piece));
    CheckCursor(pieces.screen);
  }
  FUZZ_CHECK(SameScreen(whole.screen, pieces.screen));
  FUZZ_CHECK(whole.ansi.InSequence() == pieces.ansi.InSequence());

  Run bytes(shape);
  for (char c : stream) bytes.ansi.Feed(static_cast<uint8_t>(c));
  FUZZ_CHECK(SameScreen(whole.screen, bytes.screen));

  if (!whole.ansi.InSequence()) {
    whole.ansi.Feed(screen::AnsiColourSequence(shape));
    FUZZ_CHECK(whole.screen.CurrentAttribute() == shape);
  }
  return 0;
}
