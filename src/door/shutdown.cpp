#include "door/shutdown.h"

#include <string>

#include "door/account_write_back.h"
#include "door/conventions.h"
#include "door/door.h"
#include "door/session_accounting.h"
#include "records/identity.h"
#include "screen/text_screen.h"

namespace door {

int Shutdown(Door& door) {
  // The account, then EXITINFO.BBS in the same save.
  SaveCallerAccount(door);
  door.user_file.Close();
  CloseExitInformation(door);
  if (door.bank_book) door.bank_book->Close();

  ScreenContext& s = door.screen;
  ClearScreenWithStatusLine(s);
  for (int i = 0; i < 8; ++i) NewLine(s);
  ColourLine(s,
             "Thank You For Using " + std::string(records::ProgramName) + " v" + std::string(records::VersionText) +
                 std::string(records::CreditText),
             kNoLengthLimit, true);
  NewLine(s);
  ColourLine(s, "For RemoteAccess v2.0x", kNoLengthLimit, true);
  NewLine(s);
  NewLine(s);
  ColourText(s, "Returning To The BBS ...", kNoLengthLimit, true);
  door.clock.PauseMs(1400);

  door.io.ClearLocalScreen(screen::Attribute(15, 0));
  door.LogEvent(" - " + door.state.CallerName + " exited Tolvane.");
  door.log->WriteLine("");
  door.log->Close();
  return 0;
}

}  // namespace door
