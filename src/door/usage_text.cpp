#include "door/usage_text.h"

namespace door {

std::string_view TolvaneUsage() {
  return "Usage: tolvane [/D:DIRECTORY] [/N:NODE] [/M]\n"
         "       tolvane --check[=DAYS]\n"
         "       tolvane --help | --version\n"
         "The time and kbyte bank door, run by the BBS for one caller.\n"
         "\n"
         "  /D:DIRECTORY  where DORINFO1.DEF and EXITINFO.BBS are (default: the\n"
         "                current directory); EXITINFO.BBS is written back there\n"
         "  /N:NODE       the node number (default 1)\n"
         "  /M            run the daily maintenance and end; no drop file is needed\n"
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
