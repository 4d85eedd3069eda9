#pragma once
// Link: the operating-system side of the door I/O layer, the one place that
// waits on descriptors. The real link serves a local session, a remote
// session on standard input and output, or a serial device; tests use a
// ScriptedCaller's link, which runs on a fake clock.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace doorkit {

// What the door passes when it starts the layer.
struct StartParameters {
  int port = 0;                   // 0 for a local session, else COM<port>
  // A remote caller on the standard streams, whatever TOLVN_COM<port> names
  // (the drop file's port line was damaged).
  bool standard_streams = false;
  // A telnet connection the host opened and the door inherited (DOOR32.SYS
  // comm type 2): the caller's line, read and written with telnet's rules
  // (doorkit/telnet.h); -1 for none.
  int telnet_socket = -1;
  uint32_t speed = 0;             // connection speed (baud); 0 when unknown
  std::string caller_name;
  unsigned minutes_left = 0;      // 0: the first read ends the session
  bool own_status_line = false;   // the layer draws none; kept as given
  bool ansi = true;               // the layer always speaks ANSI; kept as given
};

// What one wait brought in.
struct Arrivals {
  std::string caller;        // bytes from the caller
  std::string local;         // bytes from the local keyboard
  bool caller_gone = false;  // carrier lost (local session: the keyboard's input ended)
};

class Link {
 public:
  virtual ~Link() = default;
  // SendToCaller: all the bytes; false once the connection is gone.
  virtual bool SendToCaller(std::string_view bytes) = 0;
  // The sysop's terminal, where the local screen is drawn (UTF-8).
  virtual bool HasLocalTerminal() const = 0;
  virtual void DrawLocal(std::string_view bytes) = 0;
  // LocalTerminalDescriptor: the descriptor of that terminal, for a program
  // whose output is for the sysop alone; -1 when there is none (or it is
  // not a descriptor of this process).
  virtual int LocalTerminalDescriptor() const { return -1; }
  // Wait: up to timeout_ms (negative: no limit; 0: only look) for input
  // from either side or a hang-up; returns what arrived, perhaps nothing.
  virtual Arrivals Wait(int timeout_ms) = 0;
  // Carrier: the caller is still connected (a serial line: DCD).
  virtual bool Carrier() = 0;
  // DiscardOutput / DiscardInput: drop what the device still holds
  // (tcflush where it allows it).
  virtual void DiscardOutput() = 0;
  virtual void DiscardInput() = 0;
  // Suspend / Resume: terminals back to normal mode around an external
  // program, raw again after.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // WatchOutput: the layer holds output back until it flushes; a link whose
  // reader may look at the output at any moment (a test's) keeps this and
  // calls it first. The real link has no such reader.
  virtual void WatchOutput(std::function<void()> /*flush_held_output*/) {}
};

// OpenSystemLink: the real channel for a session.
//   port 0: local session; keys from standard input (raw when a terminal),
//     the local screen drawn on standard output; the end of standard input
//     counts as a lost carrier.
//   port n: the caller on standard input and output, or, when TOLVN_COM<n>
//     names a device, that serial device set raw at the session's speed with
//     the carrier taken from its DCD line. The local screen and the sysop's
//     keys come from the terminal named by TOLVN_LOCAL when it is set.
//   a telnet socket: the caller on it, whatever the port, with telnet's
//     rules for what arrives and what is sent.
// SIGPIPE is ignored; SIGHUP and SIGTERM count as a lost carrier, so a unit
// of work in progress finishes before the door ends.
std::unique_ptr<Link> OpenSystemLink(const StartParameters& parameters);

}  // namespace doorkit
