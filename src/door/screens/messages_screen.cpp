/*
 * Shows the caller's unread messages one by one and lets him write a three-line message to another
 * user. Reading walks the message file and marks a message once its key wait is over. Writing
 * searches the user file for a typed name, asks about one match after another, then collects the
 * lines and posts them to that same message file. The small colour and line helpers at the end of
 * the chain are shared with the menu and robbery screens.
 */
#include "door/screens/messages_screen.h"

#include <optional>
#include <string>
#include <string_view>

#include "door/door.h"
#include "door/screens/conventions.h"
#include "host/path.h"
#include "records/identity.h"
#include "records/message_file.h"
#include "records/user_file.h"

namespace door {

namespace {

constexpr std::string_view kWaitingTitle = " You Find These Messages Carved In The Vey ... ";
constexpr std::string_view kSentYou = " Sent You This Message ... ";
constexpr std::string_view kMessagePressAKey = " Press A Key ... ";
constexpr std::string_view kNoCarvings = " Sorry, No Carvings To See Today .. ";
constexpr std::string_view kPressToContinue = " Press A Key To Continue ... ";

constexpr std::string_view kPostTitle = "  Post Message";
constexpr std::string_view kPostIntro[] = {
    " You are about to post a message to another Tolvane User. This message",
    " can be a total length of three lines. The user will recieve this",
    " message next time that the bank is run by them.",
};
constexpr std::string_view kWriteTo = " Enter UserName To Write To: ";
constexpr std::string_view kMatchFound = " Match Found: ";
constexpr std::string_view kSendQuestion = ". Send A Message? (Y/N/Q): ";
constexpr std::string_view kTalkingToYourself = " What? Talking to yourself? I don't think so. Press a key .. ";
constexpr std::string_view kNotFound = " Sorry, that user can't be found .. Press a key: ";

constexpr size_t kNameField = 35;
// The prompt before a line, such as " 1) ", takes 4 columns, so prompt and field together fill 79.
constexpr size_t kLineField = 75;
constexpr int kLastWindowRow = 23;

void WholeRuleLine(ScreenContext& s) {
  RuleLine(s, 79);
  NewLine(s);
}

// Empty message lines are left out instead of shown as gaps. The function returns only after the
// key press, which the caller relies on before marking the message.
void ShowMessage(Door& door, const records::MessageRecord& message) {
  ScreenContext& s = door.screen;
  WholeRuleLine(s);
  ShowInMenuColour(door, " " + message.Sender.str());
  ColourLine(s, kSentYou);
  WholeRuleLine(s);
  for (const auto& line : message.MessageLines)
    if (line.length() != 0) ColourLine(s, " " + line.str());
  WholeRuleLine(s);
  ColourText(s, kMessagePressAKey);
  PressAKey(s);
  NewLine(s);
}

// PickRecipient: the search walk; Y on one's own name is answered and the
// walk goes on. An empty text matches nobody.
std::optional<records::NumberedAccount> PickRecipient(Door& door, const std::string& typed) {
  // An empty name, a Q and a search that runs out all give the same empty result, so MessageScreen
  // answers the three alike.
  if (typed.empty()) return std::nullopt;
  ScreenContext& s = door.screen;
  records::AccountSearch search(door.user_file, typed);
  while (auto match = search.NextMatch()) {
    const std::string name = match->account.UserName.str();
    StartOfLineCleared(door);
    ColourText(s, kMatchFound);
    ShowInMenuColour(door, name);
    ColourText(s, kSendQuestion);
    const char answer = SingleKeyQuestion(s, "YNQ");
    if (answer == 'Q') return std::nullopt;
    // N moves on to the next match of the same text, so a partial name can be used to step through
    // several users.
    if (answer == 'N') continue;
    // Tested only after a Y, so the caller's own name does turn up among the matches. A refusal
    // here doesn't end the search.
    if (!records::SameUserName(name, door.state.CallerName)) return match;
    StartOfLineCleared(door);
    ColourText(s, kTalkingToYourself);
    PressAKey(s);
  }
  return std::nullopt;
}

}  // namespace

void ShowInColour(Door& door, int colour, std::string_view text) {
  SetColour(door.screen, colour);
  door.io.Write(text);
}

void ShowInMenuColour(Door& door, std::string_view text) {
  ShowInColour(door, door.configuration.ColorMenuOptionText, text);
}

// Keeps the row, so a question can be replaced in place by the next one.
void StartOfLineCleared(Door& door) {
  door.io.MoveCursor(1, door.io.CursorRow());
  door.io.ClearToEndOfLine();
}

std::string BankNoticeSender() { return std::string(records::ProgramName) + " Computer"; }

void ShowWaitingMessages(Door& door) {
  const std::string path = door.HomePath(records::MessageFileName);
  const std::optional<uint64_t> size = host::FileSize(path);
  // With no message file, or an empty one, nothing is drawn at all. The "no carvings" text is for
  // a file that has records but none unread for this caller.
  if (!size || *size == 0) return;
  // Opened for writing too, because MarkMessageRead changes records in it.
  host::RecordFile file = host::RecordFile::Open(path, records::MessageRecord::kSize, host::Access::ReadWrite);

  ScreenContext& s = door.screen;
  door.io.EmptyOutputBuffer();
  door.io.EmptyInputBuffer();
  ClearScreenWithStatusLine(s);
  NewLine(s);
  WholeRuleLine(s);
  ColourLine(s, kWaitingTitle);
  WholeRuleLine(s);
  NewLine(s);

  bool shown = false;
  records::UnreadMessages unread(file, door.state.CallerName);
  while (auto message = unread.Next()) {
    shown = true;
    ShowMessage(door, message->message);
    // Marked only once he has seen it: a caller who hangs up at the key
    // wait finds it again next time.
    (void)records::MarkMessageRead(file, *message);
  }
  // After at least one message no further key wait is needed, since ShowMessage already ended with
  // one.
  if (!shown) {
    ColourLine(s, kNoCarvings);
    WholeRuleLine(s);
    ColourText(s, kPressToContinue);
    PressAKey(s);
  }
  file.Close();
}

void MessageScreen(Door& door) {
  ScreenContext& s = door.screen;
  door.io.EmptyOutputBuffer();
  door.io.EmptyInputBuffer();
  ScreenBanner(s);
  RuleLine(s, 16);
  ColourText(s, kPostTitle);
  RuleLine(s, 16);
  NewLine(s);
  NewLine(s);
  for (std::string_view line : kPostIntro) ColourLine(s, line);
  NewLine(s);

  ColourText(s, kWriteTo);
  const std::string typed = InputField(s, kNameField, false);
  const std::optional<records::NumberedAccount> recipient = PickRecipient(door, typed);
  if (!recipient) {
    StartOfLineCleared(door);
    ColourText(s, kNotFound);
    PressAKey(s);
    return;
  }

  const int row = door.io.CursorRow();
  // Makes room for the three input lines from the question's row down, at most five rows and not
  // past row 23: from row 16 it clears 16 to 20, from row 21 only 21 to 23.
  for (int r = row; r <= row + 4 && r <= kLastWindowRow; ++r) {
    door.io.MoveCursor(1, r);
    door.io.ClearToEndOfLine();
  }
  door.io.MoveCursor(1, row);
  std::string lines[3];
  for (int k = 0; k < 3; ++k) {
    ColourText(s, " " + std::to_string(k + 1) + ") ");
    lines[k] = InputField(s, kLineField, false);
    NewLine(s);
  }
  // Posted whatever was typed, so three empty lines still make a message. The recipient is the
  // full name from the matched account, not the text the caller entered.
  records::PostMessage(door.HomePath(records::MessageFileName), lines[0], lines[1], lines[2], door.state.CallerName,
                       recipient->account.UserName.str());
}

}  // namespace door
