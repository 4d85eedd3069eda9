/*
 * Draws two paged tables, the user accounts and the caller's bank book entries, on fixed screen
 * rows under a ruled heading. A listing walks its records with a cursor, prints an entry on the
 * row the pager names, then reports it to the pager, which counts, asks whether to go on and
 * clears the page. Printing must come before reporting, because the report moves the row on. When
 * the pager answers false the caller has stopped, and the end text with its Enter wait is skipped.
 */
#include "door/screens/listings_screen.h"

#include <string>
#include <string_view>

#include "door/account_write_back.h"
#include "door/door.h"
#include "door/rules/listings_rules.h"
#include "door/screens/conventions.h"
#include "records/record_cursor.h"
#include "records/user_account.h"

namespace door {

namespace {

constexpr int kWhite = 15;
constexpr uint8_t kBlink = 0x80;
// Seventeen entries starting here fill rows 5 to 21, which leaves row 22 free for the question.
constexpr int kFirstEntryRow = 5;
constexpr int kQuestionRow = 22;
constexpr int kLastWindowRow = 23;

constexpr std::string_view kUserHeading =
    "#     User Account                 Time          Kbytes                        ";
constexpr std::string_view kBankBookHeading =
    "Time       Date      Action      Dt     Dk     Wt     Wk       TBal   KBal     ";
constexpr std::string_view kEndOfUserList = "END OF USER LIST";
constexpr std::string_view kEndOfBankEntries = "END OF BANK ENTRIES";
constexpr std::string_view kPressEnter = "Press ENTER For Main Menu ... ";
constexpr std::string_view kMore = "More? (Y/n) : ";

// Columns of a user listing line: the name runs from 7 up to the time.
constexpr int kUserNameColumn = 7;
constexpr int kUserTimeColumn = 36;
constexpr int kUserKbyteColumn = 50;

void Put(Door& door, int colour, std::string_view text) {
  SetColour(door.screen, colour);
  door.io.Write(text);
}

void At(Door& door, int column, int row) { door.io.MoveCursor(column, row); }

// Pager: where the next entry goes, and the question after every 17th.
class Pager {
 public:
  explicit Pager(Door& door) : door_(door) {}

  // Row for the next entry, not the last one: after 3 reported entries it gives 5 + 3 = 8.
  int Row() const { return kFirstEntryRow + on_page_; }

  // Shown: one entry is on the screen. False when the caller answered N.
  bool Shown() {
    if (++on_page_ < kEntriesPerPage) return true;
    NewLine(door_.screen);
    At(door_, 1, kQuestionRow);
    ColourText(door_.screen, kMore);
    // Enter counts as yes, so only N stops the listing. After N the count is left at a full page,
    // so the pager must not be given another entry.
    if (SingleKeyQuestion(door_.screen, "YN\r") == 'N') return false;
    // Wipes the entries and the question together, while the heading above row 5 stays for the
    // next page.
    for (int row = kFirstEntryRow; row <= kLastWindowRow; ++row) {
      At(door_, 1, row);
      door_.io.ClearToEndOfLine();
    }
    on_page_ = 0;
    return true;
  }

  // Close: an empty line below the last entry, the blinking end text, an
  // empty line and the Enter wait on a cleared line.
  void Close(std::string_view end_text) {
    // Row() is already the row after the last entry, so the line break leaves that row empty. With
    // no entries at all, row 5 stays empty, the end text lands on row 6 and the Enter prompt on
    // row 8.
    At(door_, 1, Row());
    NewLine(door_.screen);
    // The mask keeps only the foreground, because bit 7 of a text attribute is the blink bit: a
    // colour of 14 becomes 0x0E | 0x80 = 0x8E.
    door_.io.SetColour(static_cast<uint8_t>((door_.configuration.ColorLinesLight & 0x0F) | kBlink));
    door_.io.Write(end_text);
    NewLine(door_.screen);
    NewLine(door_.screen);
    door_.io.ClearToEndOfLine();
    ColourText(door_.screen, kPressEnter);
    SingleKeyQuestion(door_.screen, "\r");
  }

 private:
  Door& door_;
  int on_page_ = 0;
};

void Heading(Door& door, std::string_view heading) {
  const records::ConfigurationRecord& c = door.configuration;
  At(door, 1, 2);
  SetColours(door.screen, c.ColorHeaderText, c.ColorHeaderBackground);
  door.io.Write(heading);
  At(door, 1, 3);
  RuleLine(door.screen, 79);
}

void EmptyModemBuffers(Door& door) {
  door.io.EmptyOutputBuffer();
  door.io.EmptyInputBuffer();
}

// The number shown is the record index plus one, so record 0 is listed as user 1.
void UserLine(Door& door, int row, uint64_t index, const records::UserAccount& a) {
  const records::ConfigurationRecord& c = door.configuration;
  At(door, 1, row);
  Put(door, c.ColorLinesDark, std::to_string(index + 1));
  At(door, kUserNameColumn, row);
  // The width is the gap between the two columns, 36 - 7 = 29 characters, so a long name can't run
  // into the time.
  Put(door, c.ColorLinesLight, ShownText(a.UserName.str(), kUserTimeColumn - kUserNameColumn));
  At(door, kUserTimeColumn, row);
  Put(door, c.ColorHotKeys, std::to_string(a.TimeBalance));
  Put(door, kWhite, " Minutes");
  At(door, kUserKbyteColumn, row);
  Put(door, c.ColorMenuOptionText, std::to_string(a.KbyteBalance));
  Put(door, kWhite, " Kbytes");
}

// Writes the dashes and the digits as one run: the digits follow where the dashes leave the
// cursor, so nothing may move it in between. When DashColumn returns no digits the column holds
// dashes alone.
void NumberColumn(Door& door, int column, int row, int dash_colour, uint16_t value) {
  const DashColumnText text = DashColumn(value);
  At(door, column, row);
  Put(door, dash_colour, text.dashes);
  if (!text.digits.empty()) Put(door, door.configuration.ColorNumbers, text.digits);
}

void BankBookLine(Door& door, int row, const records::BankBookRecord& r) {
  const records::ConfigurationRecord& c = door.configuration;
  At(door, 1, row);
  Put(door, c.ColorHotKeys, ShownText(r.Time.str(), 10));
  At(door, 12, row);
  Put(door, c.ColorMenuOptionText, ShownText(r.Date.str(), 10));
  At(door, 22, row);
  Put(door, kWhite, ShownText(r.Action.str(), 10));
  NumberColumn(door, 34, row, c.ColorLinesDark, r.Dt);
  NumberColumn(door, 41, row, c.ColorLinesDark, r.Dk);
  NumberColumn(door, 48, row, c.ColorLinesDark, r.Wt);
  NumberColumn(door, 55, row, c.ColorLinesDark, r.Wk);
  NumberColumn(door, 64, row, c.ColorLinesLight, r.TBal);
  NumberColumn(door, 71, row, c.ColorLinesLight, r.KBal);
}

}  // namespace

void UserListing(Door& door) {
  SaveCallerAccount(door);
  EmptyModemBuffers(door);
  door.LogEvent(" - " + door.state.CallerName + " listed user accounts.");
  ClearScreenWithStatusLine(door.screen);
  At(door, 1, 1);
  RuleLine(door.screen, 79);
  Heading(door, kUserHeading);

  Pager pager(door);
  bool ended_by_caller = false;
  records::RecordCursor cursor(door.user_file);
  // A listing that ends exactly on a full page still gets the question first; a yes then clears
  // the page and the end text appears at the top.
  while (auto bytes = cursor.Next()) {
    UserLine(door, pager.Row(), cursor.index(), records::UserAccount::Decode(*bytes));
    if (!pager.Shown()) {
      ended_by_caller = true;
      break;
    }
  }
  if (!ended_by_caller) pager.Close(kEndOfUserList);
  // Runs after an N as well, because the break leaves only the loop and not the function.
  RefreshCallerAccount(door);
}

void BankBookListing(Door& door) {
  EmptyModemBuffers(door);
  ClearScreenWithStatusLine(door.screen);
  At(door, 1, 1);
  RuleLine(door.screen, 79);
  door.LogEvent(" - " + door.state.CallerName + " listed the bankbook.");
  Heading(door, kBankBookHeading);

  Pager pager(door);
  bool ended_by_caller = false;
  // With no bank book open the walk is skipped and the caller goes straight to the end text under
  // an empty heading.
  if (door.bank_book && door.bank_book->is_open()) {
    // The walk has a cursor of its own: appends go to the real end of the
    // file whatever the listing read last, also when N ends it early.
    const uint32_t hash = door.bank_book->working().OwnerNameHash;
    records::BankBook::Entries entries = door.bank_book->List();
    while (auto record = entries.Next()) {
      // Other owners' entries are passed over before the pager hears of them, so a page is 17 of
      // the caller's own lines, however many records lie between them.
      if (record->OwnerNameHash != hash) continue;
      BankBookLine(door, pager.Row(), *record);
      if (!pager.Shown()) {
        ended_by_caller = true;
        break;
      }
    }
  }
  if (!ended_by_caller) pager.Close(kEndOfBankEntries);
}

}  // namespace door
