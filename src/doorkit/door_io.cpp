#include "doorkit/door_io.h"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <optional>

#include "doorkit/local_keyboard.h"
#include "doorkit/telnet.h"
#include "host/exit.h"
#include "host/terminal.h"
#include "screen/ansi.h"
#include "screen/cp437.h"
#include "screen/line_editor.h"
#include "screen/renderer.h"
#include "screen/colour_classes.h"

namespace doorkit {
namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kLightGrey = 0x07;
constexpr uint64_t kConsoleSizeCheckMs = 1000;
// Output held for the caller goes out when it reaches this size: a full
// screen's redraw fits, so it leaves in one write.
constexpr size_t kOutputBufferSize = 8192;
constexpr int kUnknownColour = -1;
constexpr uint8_t kBrightBit = 0x08;
constexpr uint8_t kBlinkBit = 0x80;

// ColourChange: the shortest codes that take the caller's terminal from one
// attribute to another, or nothing when only the whole sequence does it: a
// bright or blink bit that goes off needs the "0;", and a blink bit is
// left alone (with bright backgrounds a background code also clears it).
std::optional<std::string> ColourChange(uint8_t from, uint8_t to) {
  if ((from & kBlinkBit) || (to & kBlinkBit)) return std::nullopt;
  if ((from & kBrightBit) && !(to & kBrightBit)) return std::nullopt;
  std::string codes;
  auto add = [&codes](std::string_view code) {
    if (!codes.empty()) codes += ';';
    codes += code;
  };
  if ((to & kBrightBit) && !(from & kBrightBit)) add("1");
  if ((from & 0x07) != (to & 0x07)) add(std::string{'3', static_cast<char>('0' + screen::PcToAnsiColour(to & 7))});
  if ((from & 0x70) != (to & 0x70))
    add(std::string{'4', static_cast<char>('0' + screen::PcToAnsiColour((to >> 4) & 7))});
  return "\x1b[" + codes + "m";
}

// EnterFilter: a CR followed by LF or NUL is one Enter, so the byte after a
// CR is dropped when it is one of those. Kept per side across reads, since
// the two bytes may arrive apart.
class EnterFilter {
 public:
  // Pass: false when the byte is the second half of an Enter.
  bool Pass(uint8_t byte) {
    const bool after_cr = after_cr_;
    after_cr_ = byte == kCr;
    return !(after_cr && (byte == kLf || byte == 0));
  }
  void Reset() { after_cr_ = false; }

 private:
  bool after_cr_ = false;
};

void WriteAllToStandardError(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

struct DoorIo::State {
  explicit State(screen::TextScreen& local) : interpreter(local) {}
  screen::AnsiInterpreter interpreter;
  screen::Renderer renderer;
  std::deque<uint8_t> caller_bytes;
  EnterFilter caller_enter;
  EnterFilter local_enter;
  LocalKeyboard local_keyboard;
  bool local_terminal = false;
  bool local_too_small = false;  // the sysop's terminal shows the 80x25 notice
  // The console named by TOLVN_LOCAL is not the door's controlling
  // terminal, so its resizes send no signal: its size is looked at now and
  // then instead.
  std::optional<host::WindowSize> local_size;
  uint64_t next_console_size_check_ms = 0;
  bool early_line_open = false;
  std::string caller_pending;             // written, not yet sent
  int caller_colour = kUnknownColour;     // the caller's terminal's attribute
  bool caller_lost = false;               // a quiet flush found the line gone
};

// FlushingClock: the layer's clock, flushing before each pause.
class DoorIo::FlushingClock final : public host::Clock {
 public:
  explicit FlushingClock(DoorIo& io) : io_(io) {}
  host::DateTime Now() override { return io_.clock_.Now(); }
  uint64_t MonotonicMs() override { return io_.clock_.MonotonicMs(); }
  int64_t WallMs() override { return io_.clock_.WallMs(); }
  void PauseMs(unsigned milliseconds) override {
    io_.Flush();
    io_.clock_.PauseMs(milliseconds);
  }

 private:
  DoorIo& io_;
};

DoorIo::DoorIo(host::Clock& clock, LinkOpener opener)
    : clock_(clock),
      opener_(std::move(opener)),
      state_(std::make_unique<State>(local_)),
      output_clock_(std::make_unique<FlushingClock>(*this)) {
  early_output_ = [](std::string_view text) { WriteAllToStandardError(text); };
}

DoorIo::~DoorIo() {
  if (!link_) return;
  // What the door wrote last (a goodbye, the time-limit text) still goes out.
  SendPending();
  RenderLocal();
  if (state_->local_terminal) {
    // Leave the sysop's terminal in its plain colours with the cursor shown.
    link_->DrawLocal("\x1b[0m\x1b[?25h");
  }
}

host::Clock& DoorIo::OutputClock() { return *output_clock_; }

void DoorIo::RequireStarted() const {
  if (!link_) host::IoErrorStop("door I/O before start", "", 5);
}

// ---- start ----------------------------------------------------------------

void DoorIo::Start(const StartParameters& parameters) {
  parameters_ = parameters;
  link_ = opener_(parameters_);
  if (!link_) host::IoErrorStop("open the caller's line", "", 5);
  if (state_->early_line_open) {
    early_output_("\n");
    state_->early_line_open = false;
  }
  local_.SetWindow(screen::Window{kWindowTop, 1, kWindowBottom, screen::kColumns});
  local_.SetAttribute(kLightGrey);
  local_.ClearWindow();
  state_->local_terminal = link_->HasLocalTerminal();
  if (state_->local_terminal) {
    host::WatchWindowSize();
    CheckLocalSize();
  }
  // A reader that looks at the output at any moment (a test's) gets what is
  // held first; a line found gone then ends the session at the next flush.
  link_->WatchOutput([this] {
    SendPending();
    RenderLocal();
  });
  RenderLocal();
}

void DoorIo::CheckLocalSize() {
  std::optional<host::WindowSize> size = host::TerminalWindowSize(link_->LocalTerminalDescriptor());
  state_->local_size = size;
  state_->renderer.Invalidate();
  state_->local_too_small = size && host::BelowScreenSize(*size);
  if (state_->local_too_small) link_->DrawLocal(host::SmallTerminalNotice(*size));
}

// ---- output -----------------------------------------------------------------

void DoorIo::SendCaller(std::string_view bytes) {
  // In a local session the real link drops these (the local screen is the
  // caller's); a scripted one keeps them so tests read a local session too.
  // A line known to be gone ends the program at the next write, as before
  // the output was held.
  if (state_->caller_lost) EndLostCarrier();
  state_->caller_pending.append(bytes);
  if (state_->caller_pending.size() >= kOutputBufferSize && !SendPending()) EndLostCarrier();
}

bool DoorIo::SendPending() {
  if (state_->caller_lost) return false;
  if (state_->caller_pending.empty()) return true;
  std::string bytes;
  bytes.swap(state_->caller_pending);
  if (!link_->SendToCaller(bytes)) state_->caller_lost = true;
  return !state_->caller_lost;
}

void DoorIo::Flush() {
  if (!link_) return;
  if (!SendPending()) EndLostCarrier();
  RenderLocal();
}

void DoorIo::RenderLocal() {
  if (!state_->local_terminal) return;
  // After a resize the whole screen is drawn again, or the notice while
  // the terminal is smaller than the screen.
  if (host::TakeWindowSizeChange()) CheckLocalSize();
  if (state_->local_too_small) return;
  std::string frame = state_->renderer.Frame(local_);
  if (!frame.empty()) link_->DrawLocal(frame);
}

void DoorIo::Show(std::string_view bytes) {
  RequireStarted();
  state_->interpreter.Feed(bytes);
  SendCaller(bytes);
}

void DoorIo::Write(std::string_view text) {
  // Codes of the text's own may change the colour behind the layer's back.
  if (text.find('\x1b') != std::string_view::npos) ForgetColour();
  Show(text);
}

void DoorIo::WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Show(line);
}

void DoorIo::SetColour(uint8_t attribute) {
  RequireStarted();
  const int known = state_->caller_colour;
  if (known == attribute) return;
  std::optional<std::string> change;
  if (known != kUnknownColour) change = ColourChange(static_cast<uint8_t>(known), attribute);
  Show(change ? *change : screen::AnsiColourSequence(attribute));
  state_->caller_colour = attribute;
}

void DoorIo::ForgetColour() { state_->caller_colour = kUnknownColour; }

void DoorIo::SetBackground(int colour) {
  std::string sequence = "\x1b[4";
  sequence += static_cast<char>('0' + screen::PcToAnsiColour(colour & 7));
  sequence += 'm';
  Show(sequence);
  const int known = state_->caller_colour;
  // With bright backgrounds the code also clears the blink bit: not known then.
  if (known != kUnknownColour && !(known & kBlinkBit))
    state_->caller_colour = (known & ~0x70) | ((colour & 7) << 4);
  else
    ForgetColour();
}

void DoorIo::MoveCursor(int column, int row) {
  Show("\x1b[" + std::to_string(std::max(row, 1)) + ";" + std::to_string(std::max(column, 1)) + "H");
}

void DoorIo::ClearToEndOfLine() { Show("\x1b[K"); }

void DoorIo::ClearScreen() { Show("\x1b[2J\x1b[H"); }

int DoorIo::CursorColumn() const { return local_.CursorInWindow().column; }
int DoorIo::CursorRow() const { return local_.CursorInWindow().row; }

// ---- local-only output ------------------------------------------------------

void DoorIo::WriteLocal(std::string_view text) {
  if (!link_) {
    // Before the layer runs there is no local screen: plain text on stderr.
    std::string plain;
    for (const char ch : text) {
      const auto c = static_cast<uint8_t>(ch);
      if (c == kCr) continue;
      if (c == kLf) {
        plain += '\n';
      } else if (early_cp437_) {
        plain += ch;
      } else {
        screen::AppendUtf8(plain, screen::Cp437ToUnicode(c));
      }
    }
    if (!plain.empty()) {
      early_output_(plain);
      state_->early_line_open = plain.back() != '\n';
    }
    return;
  }
  state_->interpreter.Feed(text);
}

void DoorIo::TellCallerEarly(std::string_view line, int descriptor, bool telnet) {
  std::string bytes = telnet ? EscapeTelnetOutput(line) : std::string(line);
  bytes += "\r\n";
  (void)WriteAll(descriptor, bytes);
}

void DoorIo::WriteLocalLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  WriteLocal(line);
}

void DoorIo::WriteLocalColoured(std::string_view text) {
  if (!link_) {
    WriteLocal(text);
    return;
  }
  for (const screen::ColourRun& run : screen::ColourRuns(text, screen::kFixedPalette)) {
    // A foreground alone always comes on black.
    if (run.foreground != screen::kKeepColour) local_.SetAttribute(static_cast<uint8_t>(run.foreground & 0x0F));
    state_->interpreter.Feed(run.text);
  }
}

void DoorIo::SetLocalColour(uint8_t attribute) {
  RequireStarted();
  local_.SetAttribute(attribute);
}

void DoorIo::MoveLocalCursor(int column, int row) {
  RequireStarted();
  local_.GoTo(row, column);
}

void DoorIo::ClearLocalScreen(uint8_t attribute) {
  RequireStarted();
  local_.SetWindow(screen::Window{});
  local_.SetAttribute(attribute);
  local_.ClearWindow();
}

void DoorIo::PutLocal(int row, int column, std::string_view text, uint8_t attribute) {
  RequireStarted();
  local_.WriteAt(row, column, text, attribute);
}

void DoorIo::FillLocal(int row, int column, int count, uint8_t character, uint8_t attribute) {
  RequireStarted();
  local_.FillRun(row, column, 1, count, character, attribute);
}

void DoorIo::SetLocalWindow(int top_row, int bottom_row) {
  RequireStarted();
  local_.SetWindow(screen::Window{top_row, 1, bottom_row, screen::kColumns});
}

// ---- keys -------------------------------------------------------------------

void DoorIo::Pump(int timeout_ms) {
  RequireStarted();
  // Only looking for a key sends nothing; a real wait shows the screen first.
  if (timeout_ms != 0) Flush();
  LocalKeyboard& keyboard = state_->local_keyboard;
  // A lone ESC from the local keyboard is Esc once nothing follows it soon.
  const int escape_wait = keyboard.PendingWaitMs(clock_.MonotonicMs());
  if (escape_wait >= 0 && (timeout_ms < 0 || escape_wait < timeout_ms)) timeout_ms = escape_wait;

  Arrivals arrivals = link_->Wait(timeout_ms);
  // A resize interrupts the wait: the sysop sees the result at once.
  if (state_->local_terminal && host::TakeWindowSizeChange()) {
    CheckLocalSize();
    RenderLocal();
  }
  if (state_->local_terminal && !local_session() && clock_.MonotonicMs() >= state_->next_console_size_check_ms) {
    state_->next_console_size_check_ms = clock_.MonotonicMs() + kConsoleSizeCheckMs;
    if (host::TerminalWindowSize(link_->LocalTerminalDescriptor()) != state_->local_size) {
      CheckLocalSize();
      RenderLocal();
    }
  }
  for (const char ch : arrivals.caller) {
    const auto c = static_cast<uint8_t>(ch);
    if (state_->caller_enter.Pass(c)) state_->caller_bytes.push_back(c);
  }
  std::string local;
  for (const char c : arrivals.local) {
    if (state_->local_enter.Pass(static_cast<uint8_t>(c))) local += c;
  }
  if (!local.empty()) {
    // In a local session the keyboard is the caller, so it has no sysop keys
    // of its own beyond the extended codes the decoder gives.
    keyboard.Feed(local, clock_.MonotonicMs());
  }
  keyboard.Expire(clock_.MonotonicMs());
  if (arrivals.caller_gone) EndLostCarrier();
}

bool DoorIo::CallerKeyWaiting() {
  if (state_->caller_bytes.empty()) Pump(0);
  return !state_->caller_bytes.empty();
}

bool DoorIo::LocalKeyWaiting() {
  if (!state_->local_keyboard.HasKey()) Pump(0);
  return state_->local_keyboard.HasKey();
}

bool DoorIo::AnyKeyWaiting() {
  if (state_->caller_bytes.empty() && !state_->local_keyboard.HasKey()) Pump(0);
  return !state_->caller_bytes.empty() || state_->local_keyboard.HasKey();
}

bool DoorIo::WaitForAnyKey(unsigned timeout_ms) {
  RequireStarted();
  const uint64_t start = clock_.MonotonicMs();
  bool looked = false;
  for (;;) {
    if (!state_->caller_bytes.empty() || state_->local_keyboard.HasKey()) return true;
    const uint64_t waited = clock_.MonotonicMs() - start;
    // A wait that ran its time has looked already: no second look.
    if (waited >= timeout_ms) {
      if (looked) return false;
      Pump(0);
      return !state_->caller_bytes.empty() || state_->local_keyboard.HasKey();
    }
    Pump(static_cast<int>(timeout_ms - waited));
    looked = true;
  }
}

void DoorIo::CheckFirstRead() {
  if (first_read_done_) return;
  first_read_done_ = true;
  if (parameters_.minutes_left != 0) return;
  // The session came in with no time at all: the caller is told and the
  // door ends without doing anything.
  Show("\r\n");
  Show(kTimeLimitText);
  Show("\r\n");
  throw host::ProgramExit(0);
}

Key DoorIo::TakeKey(bool caller_side) {
  if (caller_side) {
    const uint8_t c = state_->caller_bytes.front();
    state_->caller_bytes.pop_front();
    return Key{c, 0, false, KeySide::Caller};
  }
  return state_->local_keyboard.Take();
}

Key DoorIo::ReadKey() {
  RequireStarted();
  CheckFirstRead();
  for (;;) {
    if (!state_->caller_bytes.empty()) return TakeKey(true);
    if (state_->local_keyboard.HasKey()) return TakeKey(false);
    Pump(-1);
  }
}

std::string DoorIo::ReadLine(size_t maximum, bool upper_case, const std::function<void()>& while_waiting,
                             unsigned step_ms) {
  RequireStarted();
  CheckFirstRead();
  screen::LineEditor editor(maximum, upper_case);
  while (!editor.entered()) {
    Key key;
    if (!state_->caller_bytes.empty()) {
      key = TakeKey(true);
    } else if (state_->local_keyboard.HasKey()) {
      key = TakeKey(false);
    } else if (while_waiting) {
      while_waiting();
      Pump(static_cast<int>(step_ms));
      continue;
    } else {
      Pump(-1);
      continue;
    }
    const std::string echo = editor.Press(key);
    if (!echo.empty()) Show(echo);
  }
  return editor.line();
}

// ---- port and carrier -------------------------------------------------------

void DoorIo::EmptyOutputBuffer() {
  RequireStarted();
  // What was written reaches the device first, as each write did before.
  Flush();
  if (!local_session()) link_->DiscardOutput();
}

void DoorIo::EmptyInputBuffer() {
  RequireStarted();
  if (local_session()) return;
  link_->DiscardInput();
  state_->caller_bytes.clear();
  state_->caller_enter.Reset();
}

bool DoorIo::Carrier() {
  RequireStarted();
  Flush();
  if (local_session()) return true;
  return link_->Carrier();
}

void DoorIo::CarrierCheck() {
  RequireStarted();
  Flush();
  if (local_session() || link_->Carrier()) return;
  local_.GoTo(22, 1);
  local_.ClearToEndOfLine();
  WriteLocalColoured(kCarrierCheckText);
  RenderLocal();
  clock_.PauseMs(1000);
  ClearLocalScreen(kLightGrey);
  throw host::ProgramExit(0);
}

void DoorIo::EndLostCarrier() {
  // The caller is gone: the message is for the sysop only.
  state_->caller_pending.clear();
  state_->caller_lost = true;
  local_.SetAttribute(kLightGrey);
  state_->interpreter.Feed("\r\n");
  state_->interpreter.Feed(kLostCarrierText);
  state_->interpreter.Feed("\r\n");
  RenderLocal();
  throw host::ProgramExit(0);
}

void DoorIo::SuspendTerminals() {
  RequireStarted();
  Flush();
  link_->Suspend();
}

void DoorIo::ResumeTerminals() {
  RequireStarted();
  link_->Resume();
  // The program may have written to the caller's line too.
  ForgetColour();
  // The program may have drawn anything on the sysop's terminal.
  state_->renderer.Invalidate();
  RenderLocal();
}

}  // namespace doorkit
