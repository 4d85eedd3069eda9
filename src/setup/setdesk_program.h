#pragma once
// SetdeskProgram: the whole of setdesk, from the configuration check to the
// thank-you line, on the sysop's terminal (standard input and output).
// Returns the exit code: 0, the error number of a failed file operation,
// or kNoTerminalExitCode.

namespace setup {

// Without a terminal on standard input setdesk refuses at once, before it
// opens or creates any file: this line on standard error, and this code.
inline constexpr const char* kNoTerminalText =
    "setdesk: standard input is not a terminal; setdesk is a full-screen program and needs one (with ssh, use -t)";
inline constexpr int kNoTerminalExitCode = 2;

int SetdeskProgram();

}  // namespace setup
