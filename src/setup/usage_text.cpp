/*
 * Returns the help text as a view of a string literal, so it stays valid for the whole run; the
 * last line already ends in a newline, and the caller need not add one.
 */
#include "setup/usage_text.h"

namespace setup {

std::string_view SetdeskUsage() {
  return "Usage: setdesk\n"
         "       setdesk --help | --version\n"
         "The sysop's full-screen configuration utility of the bank: the\n"
         "configuration Tolvane.Cfg, the security limits Limits.Cfg and the accounts\n"
         "Tolvane.Dat, in the current directory (the bank's home directory). The\n"
         "first start creates Tolvane.Cfg; with RA naming the RemoteAccess directory\n"
         "it takes the board's names from its Config.Ra. It needs a terminal of at\n"
         "least 80 columns and 25 rows.\n"
         "See setdesk(1).\n";
}

}  // namespace setup
