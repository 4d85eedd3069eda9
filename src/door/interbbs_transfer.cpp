// PLACEHOLDER for the interBBS branch of the transfer screen; the interBBS
// work replaces this definition.

#include "door/interbbs_transfer.h"

namespace door {

void InterBbsTransfer(Door&) {}

}  // namespace door
