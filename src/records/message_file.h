#pragma once
// The internal messages file "BankMsg.Dat": PostMessage in the door's form
// (open or create, append, close) and Farlink's (a writer kept open for its
// run), the walk over a recipient's unread messages, marking one read, and
// the pack of the daily maintenance. Every append, mark and pack holds the
// file's lock, and appends go to the real end, so that programs writing at
// once never overwrite each other's messages.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/file.h"
#include "records/message_record.h"
#include "records/record_cursor.h"

namespace records {

inline constexpr std::string_view MessageFileName = "BankMsg.Dat";

// OpenOrCreateMessageFile: the file for record access with 370-byte
// records; created empty when missing.
host::RecordFile OpenOrCreateMessageFile(std::string_view path);

// PostMessage (door form): opens the file named (the home directory and
// "BankMsg.Dat"), or creates it, appends the message and closes the file.
// Texts are cut to their fields (the sender to 40, each line to 80).
void PostMessage(std::string_view file_name, std::string_view line1, std::string_view line2,
                 std::string_view line3, std::string_view sender, std::string_view recipient_name);

// MessageWriter: Farlink's form, open from the start of its run to its end.
class MessageWriter {
 public:
  MessageWriter() = default;
  // Open: opens or creates the file ("BankMsg.Dat" in the current directory).
  static MessageWriter Open(std::string_view path = MessageFileName);
  bool is_open() const { return file_.is_open(); }
  // PostMessage: appends at the real end of the file, under the lock, so
  // that messages the door or a maintenance pack wrote meanwhile stay.
  void PostMessage(std::string_view line1, std::string_view line2, std::string_view line3, std::string_view sender,
                   std::string_view recipient_name);
  void Close() { file_.Close(); }

 private:
  host::RecordFile file_;
};

struct NumberedMessage {
  uint64_t index = 0;  // record number
  MessageRecord message;
};

// UnreadMessages: walks from record 0 and gives, in file order, every
// record whose RecipientNameHash is the hash of the name in capitals and
// whose ReadFlag is 0.
class UnreadMessages {
 public:
  UnreadMessages(const host::RecordFile& file, std::string_view recipient_name);
  std::optional<NumberedMessage> Next();

 private:
  RecordCursor cursor_;
  uint32_t hash_;
};

// MarkMessageRead: under the lock, sets ReadFlag to 1 at the message's own
// position, if that record is still the message shown. Returns false, and
// writes nothing, when it is not (another node's pack moved it meanwhile):
// the message then stays unread and is shown again, never another one
// marked in its place.
bool MarkMessageRead(host::RecordFile& file, const NumberedMessage& shown);

// MessageIsRead / MarkRead: the pack's view of a record's ReadFlag.
bool MessageIsRead(std::span<const uint8_t> record);
void MarkRead(std::span<uint8_t> record);

// PackMessages: removes every message whose ReadFlag is 1; the others keep
// their order and the file shrinks to them. Returns the number removed.
uint64_t PackMessages(host::RecordFile& file);

}  // namespace records
