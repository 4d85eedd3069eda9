/*
 * Opens and releases message areas through the MessageArea interface, with the format picked by
 * the first letter of the area id. The caller owns what OpenArea returns, and CloseArea or
 * DisposeArea leaves the caller's pointer null.
 */
#include "msgbase/message_area.h"

#include <new>

#include "msgbase/msg_directory_area.h"

namespace msgbase {

// The point is left out: zone 2, net 280, node 5 gives "2:280/5".
std::string AddressText(const NetAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
}

std::unique_ptr<MessageArea> OpenArea(std::string_view area_id, host::Clock& clock) {
  if (area_id.empty()) return nullptr;
  std::unique_ptr<MessageArea> area;
  switch (area_id[0]) {
    case 'F':
    case 'f':
      area.reset(new (std::nothrow) MsgDirectoryArea(clock));
      break;
    default:
      return nullptr;
  }
  if (!area) return nullptr;
  area->SetAreaPath(area_id.substr(1, 128));
  if (area->OpenStorage() != 0) return nullptr;
  return area;
}

bool CloseArea(std::unique_ptr<MessageArea>& area) {
  if (!area) return false;
  bool ok = area->CloseStorage() == 0;
  // Released even when closing failed, so a failed close cannot be tried again.
  area.reset();
  return ok;
}

void DisposeArea(std::unique_ptr<MessageArea>& area) { area.reset(); }

}  // namespace msgbase
