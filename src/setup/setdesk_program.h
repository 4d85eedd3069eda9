#pragma once
// SetdeskProgram: the whole of setdesk, from the configuration check to the
// thank-you line, on the sysop's terminal (standard input and output).
// Returns the exit code: 0, or the error number of a failed file operation.

namespace setup {

int SetdeskProgram();

}  // namespace setup
