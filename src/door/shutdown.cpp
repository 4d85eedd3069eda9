/*
 * Ends a normal run: the account is saved before its file is closed, and the log is closed last so
 * that the line about the caller's exit still reaches it.
 */
#include "door/shutdown.h"


#include "door/account_write_back.h"
#include "door/door.h"
#include "door/session_accounting.h"
#include "door/startup.h"
#include "screen/text_screen.h"

namespace door {

int Shutdown(Door& door) {
  // The account, then EXITINFO.BBS in the same save.
  SaveCallerAccount(door);
  door.user_file.Close();
  CloseExitInformation(door);
  if (door.bank_book) door.bank_book->Close();

  TitlePage(door, "Thank You For Using ", "Returning To The BBS ...");

  door.io.ClearLocalScreen(screen::Attribute(15, 0));
  door.LogEvent(" - " + door.state.CallerName + " exited Tolvane.");
  door.log->WriteLine("");
  door.log->Close();
  return 0;
}

}  // namespace door
