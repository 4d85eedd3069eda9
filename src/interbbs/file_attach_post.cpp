/*
 * Builds one netmail message and saves it in a message area. PostFileAttach opens the area, begins
 * a message, fills it through the area's setters, then saves and closes. The clock is read once
 * for both texts, so date and time cannot fall on different sides of midnight.
 */
#include "interbbs/file_attach_post.h"

#include <cstdio>

namespace interbbs {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string TwoDigits(int v) {
  char b[4];
  // Adding 100 before the second remainder keeps the result within 0 to 99 for a negative value
  // too: 2025 gives "25" and -1 gives "99".
  std::snprintf(b, sizeof b, "%02d", ((v % 100) + 100) % 100);
  return b;
}

}  // namespace

std::string NameCapitals(std::string_view text) {
  std::string s(text);
  bool after_letter = false;
  // Carries one bit from letter to letter: "mcDONALD o'neil" becomes "Mcdonald O'Neil", since the
  // apostrophe clears after_letter.
  for (char& c : s) {
    if (IsLetter(c)) {
      if (after_letter && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (!after_letter && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      after_letter = true;
    } else {
      after_letter = false;
    }
  }
  return s;
}

std::string NetmailDateText(const host::DateTime& t) {
  return TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + TwoDigits(t.year);
}

std::string NetmailTimeText(const host::DateTime& t) {
  // Through the packed DOS form, whose seconds step by two.
  host::DateTime packed = host::UnpackDos(host::PackDosDate(t), host::PackDosTime(t));
  return TwoDigits(packed.hour) + ":" + TwoDigits(packed.minute) + ":" + TwoDigits(packed.second);
}

PostResult PostFileAttach(const FileAttachPost& post, host::Clock& clock, ProcessorConsole& console) {
  std::unique_ptr<msgbase::MessageArea> area = msgbase::OpenArea(post.area_id, clock);
  if (!area) {
    console.Line("Unable to open msg base: " + post.area_id);
    return PostResult::AreaNotOpened;
  }
  area->BeginNewMessage();
  // The literal is in two pieces because a hex escape takes in every hex digit after it, and the F
  // of FLAGS is one.
  area->AppendKludgeLine("\x01" "FLAGS KFS");
  area->SetDestAddress(post.destination);
  area->SetOrigAddress(post.origin);
  area->SetLocalFlag(true);
  area->SetReceivedFlag(false);
  area->SetPrivateFlag(true);
  area->SetCrashFlag(false);
  area->SetKillSentFlag(true);
  area->SetFileAttachedFlag(true);
  area->SetSentFlag(false);
  area->SetFromName(NameCapitals(post.sender_name));
  area->SetToName(NameCapitals(post.recipient_name));
  area->SetSubject(post.file_path);
  area->SetMailKind(msgbase::MailKind::Netmail);
  host::DateTime now = clock.Now();
  area->SetDateText(NetmailDateText(now));
  area->SetTimeText(NetmailTimeText(now));
  area->SetExport(true);
  // The result is kept before the area is closed, so the area is closed after a failed save as
  // well.
  uint16_t saved = area->SaveNewMessage();
  msgbase::CloseArea(area);
  return saved == 0 ? PostResult::Posted : PostResult::WriteFailed;
}

}  // namespace interbbs
