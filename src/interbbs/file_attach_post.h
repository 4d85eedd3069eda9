#pragma once
// Posting a packet or receipt as a FidoNet netmail file attach: a message
// to the other board whose subject is the path of the file, with the
// attributes that ask the mailer to send the file along (and FLAGS KFS to
// delete it once sent).

#include <string>
#include <string_view>

#include "host/clock.h"
#include "interbbs/processor_console.h"
#include "msgbase/message_area.h"

namespace interbbs {

inline constexpr size_t kSubjectLimit = 71;

struct FileAttachPost {
  std::string area_id;           // "F" and the netmail directory
  std::string sender_name;       // before name capitals
  std::string recipient_name;    // before name capitals
  msgbase::NetAddress destination;
  msgbase::NetAddress origin;
  std::string file_path;         // the subject
};

// NameCapitals: a letter that stands first or follows a character that is
// not a letter becomes a capital, every other letter a small one; letters
// are A to Z and a to z. "SysOp" gives "Sysop".
std::string NameCapitals(std::string_view text);

// NetmailDateText: "MM-DD-YY". NetmailTimeText: "HH:MM:SS" with the even
// seconds of the packed DOS time.
std::string NetmailDateText(const host::DateTime& t);
std::string NetmailTimeText(const host::DateTime& t);

enum class PostResult { Posted, AreaNotOpened, WriteFailed };

// PostFileAttach: writes the message into the area. When the area cannot be
// opened, writes "Unable to open msg base: " and the area id as one line to
// the console and writes nothing. A failed write is returned, not shown.
PostResult PostFileAttach(const FileAttachPost& post, host::Clock& clock, ProcessorConsole& console);

}  // namespace interbbs
