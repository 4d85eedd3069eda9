/*
 * Fills in new message records and turns records into their 370 stored bytes and back, both
 * directions driven by the one kMessageRecordFields table so that they share every offset.
 */
#include "records/message_record.h"

#include "records/identity.h"
#include "records/text.h"

namespace records {

MessageRecord::Bytes MessageRecord::Encode() const { return kMessageRecordFields.Encode(*this); }

MessageRecord MessageRecord::Decode(std::span<const uint8_t> bytes) {
  return kMessageRecordFields.Decode<MessageRecord>(bytes);
}

std::string MessageHeaderText() {
  return HeaderText(std::string(ProgramName) + " " + std::string(VersionText) + " Bank Messages File");
}

MessageRecord NewMessage(std::string_view line1, std::string_view line2, std::string_view line3,
                         std::string_view sender, std::string_view recipient_name) {
  MessageRecord m;
  m.HeaderText = HeaderBytes(MessageHeaderText());
  m.EndOfTextMark = 0x1A;
  m.ReadFlag = 0;
  // Only the hash is kept, so the recipient's name cannot be read back from the record.
  m.RecipientNameHash = UserNameHash(recipient_name);
  m.Sender = sender;
  m.MessageLines[0] = line1;
  m.MessageLines[1] = line2;
  m.MessageLines[2] = line3;
  return m;
}

}  // namespace records
