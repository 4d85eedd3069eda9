#pragma once
// DoorIo: the door I/O layer. Everything the door shows or reads goes
// through it: text and ANSI colours to the caller, the same bytes carried out
// on the local 80x25 screen, keys from the caller and from the local
// keyboard, read-line editing and the carrier.
//
// Output to the caller is code page 437 with ANSI sequences. The local screen
// is a screen::TextScreen that interprets every byte the door writes, with
// the door's window on rows 1 to 23 and a local-only status line on row 25.
// It is drawn on the sysop's terminal when there is one (standard output in
// a local session, TOLVN_LOCAL in a remote one) and kept in memory otherwise.
//
// Output is held in the layer and sent in one piece before every wait for a
// key, every pause taken through OutputClock(), the carrier checks and an
// external program, and whenever the buffer fills; the local screen is drawn
// at the same moments. A colour sequence goes out only when the caller's
// colour changes, in its short form where that gives the same colour.
//
// Losing the carrier while the layer waits, reads or writes ends the program
// with "* Lost Carrier!" and exit code 0 through host::ProgramExit; nothing
// here ever spins on a dead connection.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "doorkit/key.h"
#include "doorkit/link.h"
#include "host/clock.h"
#include "screen/text_screen.h"

namespace doorkit {

// The settings the door hands the layer at start-up (sysop name, city, ...).
// Nothing in this layer reads them: they are kept for whatever display or
// I/O layer takes this one's place. This layer counts no time and no
// inactivity, so inactivity_seconds, count_time and low_time_warnings only
// record what the door asked for.
struct DoorSettings {
  std::string sysop_name;
  std::string caller_city;
  std::string caller_name;
  int security_level = 0;
  std::string bbs_name;
  unsigned inactivity_seconds = 0;
  bool count_time = false;
  bool low_time_warnings = false;
};

// Texts of the layer's own endings.
inline constexpr std::string_view kLostCarrierText = "* Lost Carrier!";
inline constexpr std::string_view kTimeLimitText = "* Daily time limit has been exceeded!";
inline constexpr std::string_view kCarrierCheckText = "Carrier LOST! Program Aborted!";

// Rows of the door's window on the local screen; row 25 is the status line.
inline constexpr int kWindowTop = 1;
inline constexpr int kWindowBottom = 23;
inline constexpr int kStatusRow = 25;

// Opens the connection for a session; tests pass one that returns a
// ScriptedCaller's link. The default opens the real channel (OpenSystemLink).
using LinkOpener = std::function<std::unique_ptr<Link>(const StartParameters&)>;

class DoorIo {
 public:
  explicit DoorIo(host::Clock& clock, LinkOpener opener = OpenSystemLink);
  ~DoorIo();
  DoorIo(const DoorIo&) = delete;
  DoorIo& operator=(const DoorIo&) = delete;

  // ---- start and settings -------------------------------------------------

  // Start: opens the caller's channel (and the local terminal), sets the
  // window to rows 1 to 23 and clears the local screen. Later output goes to
  // caller and local screen (in a local session the local screen is the
  // caller's). The parameters are kept as given.
  void Start(const StartParameters& parameters);
  bool started() const { return link_ != nullptr; }
  bool local_session() const { return parameters_.port == 0; }
  const StartParameters& parameters() const { return parameters_; }

  void SetSettings(const DoorSettings& settings) { settings_ = settings; }
  const DoorSettings& settings() const { return settings_; }

  // ---- output to caller and local screen ----------------------------------

  // Write: the text as it stands; ANSI sequences in it reach the caller and
  // are carried out on the local screen. WriteLine adds CR LF.
  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});
  // SetColour: the attribute as ANSI-BBS codes (ESC "[0;", "1;" for a
  // bright foreground, "5;" for blink, 30-37, 40-47). Nothing when the
  // caller's terminal has that colour already; only the codes that change
  // when that gives the same colour (never where a bright or blink bit
  // goes off, which takes the "0;"); the whole sequence when the caller's
  // colour is not known.
  void SetColour(uint8_t attribute);
  // ForgetColour: something else may have written to the caller's terminal
  // (text with ANSI codes of its own, an external program); the next
  // SetColour sends the whole sequence.
  void ForgetColour();
  // Flush: sends what is held for the caller and draws the local screen.
  void Flush();
  // OutputClock: the layer's clock with a Flush before every pause, so the
  // caller sees the screen a pause is for. The door takes its pauses here.
  host::Clock& OutputClock();
  // SetBackground: colour 0 to 7; the foreground stays.
  void SetBackground(int colour);
  // MoveCursor: 1-based column and row, as the door's screens count them.
  void MoveCursor(int column, int row);
  void ClearToEndOfLine();
  // ClearScreen: ESC[2J then ESC[H, so every terminal ends at the top left.
  void ClearScreen();

  // The local screen's cursor, which follows what the door wrote.
  int CursorColumn() const;
  int CursorRow() const;
  uint8_t CurrentAttribute() const { return local_.CurrentAttribute(); }

  // ---- local-only output --------------------------------------------------

  // WriteLocal: text at the local cursor on the local screen only (ANSI in
  // it is carried out there). Before Start there is no local screen yet: the
  // text goes to standard error as plain lines instead, so a sysop or a
  // scheduler sees it and a remote caller never does.
  void WriteLocal(std::string_view text);
  void WriteLocalLine(std::string_view text = {});
  // WriteLocalColoured: local only, each character coloured by its class
  // with the fixed palette (the door's LocalColourText).
  void WriteLocalColoured(std::string_view text);
  void SetLocalColour(uint8_t attribute);
  void MoveLocalCursor(int column, int row);
  // ClearLocalScreen: the whole local screen (status line too) in the
  // attribute, the window back to the whole screen, cursor at the top left.
  void ClearLocalScreen(uint8_t attribute);
  // PutLocal / FillLocal: direct cells at any row (the status line on
  // row 25); the cursor and the window do not change.
  void PutLocal(int row, int column, std::string_view text, uint8_t attribute);
  void FillLocal(int row, int column, int count, uint8_t character, uint8_t attribute);
  // SetLocalWindow: teletype output on the local screen confined to the
  // rows (the door uses 1 to 23); puts the cursor at the window's top left.
  void SetLocalWindow(int top_row, int bottom_row);
  const screen::TextScreen& LocalScreen() const { return local_; }

  // ---- keys ---------------------------------------------------------------

  // CallerKeyWaiting: a character from the caller is waiting.
  bool CallerKeyWaiting();
  // LocalKeyWaiting: a key from the local keyboard is waiting.
  bool LocalKeyWaiting();
  // AnyKeyWaiting: a local or a caller key is waiting.
  bool AnyKeyWaiting();
  // WaitForAnyKey: blocks up to timeout_ms for a key from either side and
  // tells whether one is waiting. This is the wait spinner's pause: an idle
  // node sleeps in poll() here.
  bool WaitForAnyKey(unsigned timeout_ms);
  // ReadKey: waits for a key from either side (the caller's first) and
  // returns it. A local extended key comes back whole (Key::extended()).
  Key ReadKey();
  // ReadLine: a line of at most maximum characters, echoed to both screens
  // and ended by Enter; letters made capitals with upper_case. The editing
  // is screen::LineEditor's, on the keys of either side (the caller's
  // first). While no key is waiting, while_waiting (when given) runs, then
  // the wait lasts at most step_ms before it runs again: a silent caller is
  // still a ticking one.
  std::string ReadLine(size_t maximum, bool upper_case, const std::function<void()>& while_waiting = {},
                       unsigned step_ms = 0);

  // ---- the port and the carrier -------------------------------------------

  // EmptyOutputBuffer: drops output the device still holds for the caller
  // (tcflush where it allows it). EmptyInputBuffer: throws away the caller's
  // pending input, read or not yet read. Neither touches the local keyboard;
  // both do nothing in a local session.
  void EmptyOutputBuffer();
  void EmptyInputBuffer();
  // Carrier: true while the caller is connected (always in a local session).
  bool Carrier();
  // CarrierCheck: nothing in a local session. Without carrier: "Carrier
  // LOST! Program Aborted!" on row 22 of the local screen only, a pause of
  // 1000 ms, the local screen cleared, and the program ends with code 0.
  void CarrierCheck();
  // EndLostCarrier: "* Lost Carrier!" on the local screen and exit code 0.
  [[noreturn]] void EndLostCarrier();

  // SuspendTerminals / ResumeTerminals: normal terminal modes while an
  // external program runs; on resume the local screen is drawn afresh.
  void SuspendTerminals();
  void ResumeTerminals();
  // LocalTerminalDescriptor: the descriptor of the sysop's terminal where
  // the local screen is drawn (standard output in a local session,
  // TOLVN_LOCAL in a remote one), or -1 when there is none.
  int LocalTerminalDescriptor() const { return link_ ? link_->LocalTerminalDescriptor() : -1; }

  host::Clock& clock() { return clock_; }

  // Where text written before Start goes (standard error); tests catch it.
  void SetEarlyOutput(std::function<void(std::string_view)> sink) { early_output_ = std::move(sink); }
  // SetEarlyOutputCodePage437: text written before Start goes out as its
  // code page 437 bytes, not as UTF-8: the standard streams belong to a BBS
  // that passes them to the caller (or to its log) as code page 437. Only a
  // local console gets UTF-8.
  void SetEarlyOutputCodePage437(bool cp437) { early_cp437_ = cp437; }
  // TellCallerEarly: one plain line (CR LF added) on the caller's line
  // before the layer has started: descriptor 1 for the standard streams, or
  // the host's telnet socket (its 0xFF bytes doubled). A line that cannot
  // be written is dropped: the caller has gone.
  void TellCallerEarly(std::string_view line, int descriptor, bool telnet);

 private:
  struct State;
  // CheckLocalSize: after the sysop's terminal changed size, a full redraw
  // next, or the 80x25 notice while it is too small.
  void CheckLocalSize();
  class FlushingClock;
  void RequireStarted() const;
  void SendCaller(std::string_view bytes);
  // SendPending: what is held goes to the caller; false when the line is
  // gone (the bytes are dropped then).
  bool SendPending();
  void Show(std::string_view bytes);  // to the caller and the local screen
  void RenderLocal();
  void Pump(int timeout_ms);
  void CheckFirstRead();
  Key TakeKey(bool caller_side);

  host::Clock& clock_;
  LinkOpener opener_;
  std::unique_ptr<Link> link_;
  StartParameters parameters_;
  DoorSettings settings_;
  screen::TextScreen local_;
  std::unique_ptr<State> state_;
  std::unique_ptr<FlushingClock> output_clock_;
  bool first_read_done_ = false;
  std::function<void(std::string_view)> early_output_;
  bool early_cp437_ = false;
};

}  // namespace doorkit
