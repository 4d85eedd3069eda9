/*
 * Supplies the door's command-line help as one fixed block of text, built into the program so that
 * it needs no home directory, configuration or started door.
 */
#include "door/usage_text.h"

namespace door {

// The view points at a string literal, which lives for the whole run, so a caller may keep it
// without copying; text assembled in a local string here would leave the view dangling.
std::string_view TolvaneUsage() {
  // The adjacent literals join into one string, so each line carries its own \n, the last one
  // included. The text contains %M and %$, so it must be written out as plain data and never
  // passed as a printf format.
  return "Usage: tolvane [/D:DIRECTORY] [/N:NODE] [/M] [/HOST:PROFILE]\n"
         "       tolvane --check[=DAYS]\n"
         "       tolvane --help | --version\n"
         "The time and kbyte bank door, run by the BBS for one caller.\n"
         "\n"
         "  /D:DIRECTORY  where the host's drop files are (default: the current\n"
         "                directory); EXITINFO.BBS or MODUSER.DAT is written back there\n"
         "  /N:NODE       the node number (default 1)\n"
         "  /M            run the daily maintenance and end; no drop file is needed\n"
         "  /HOST:SBBS    Synchronet: DOOR32.SYS read, MODUSER.DAT written; needs\n"
         "                /BANK:%M (minute bank) and /CREDITS:%$ (credits in bytes)\n"
         "  /HOST:DOOR32, /HOST:DOORSYS  DOOR32.SYS or DOOR.SYS read, nothing back:\n"
         "                no deposits or withdrawals; without /HOST: RemoteAccess's\n"
         "                DORINFO1.DEF and EXITINFO.BBS\n"
         "\n"
         "Switches may begin with - instead of /, in small or capital letters.\n"
         "TOLVN names the bank's home directory (Tolvane.Cfg, Limits.Cfg, ...);\n"
         "run the door there when callers may send to other boards.\n"
         "Error level 0 also after a refusal; 4 when the log cannot be opened.\n"
         "--check checks the board in the home directory and changes nothing:\n"
         "exit 0 without errors, 1 with errors, 2 when it cannot run; transfers\n"
         "pending more than DAYS (14) days are listed.\n"
         "See tolvane(1).\n";
}

}  // namespace door
