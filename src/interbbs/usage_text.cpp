/*
 * Returns the help text as a view of one string literal, which stays valid for the whole run; its
 * line breaks, the last one included, are part of the text.
 */
#include "interbbs/usage_text.h"

namespace interbbs {

std::string_view FarlinkUsage() {
  return "Usage: farlink PACKET.XFR   post a transfer packet as a netmail file attach\n"
         "       farlink INBOUND      apply the receipts and transfers that have arrived\n"
         "       farlink --help | --version\n"
         "The bank's interBBS processor. Run it with the bank's home directory as the\n"
         "current directory: Tolvane.Cfg, Limits.Cfg, Tolvane.Dat and the network\n"
         "list Farlink.Cfg are read there; the inbound and netmail directories are\n"
         "the first two lines of Farlink.Cfg. The exit code is 0.\n"
         "See farlink(1).\n";
}

}  // namespace interbbs
