#include "records/message_file.h"

#include <algorithm>

#include "host/exit.h"
#include "records/pack.h"
#include "records/text.h"

namespace records {

host::RecordFile OpenOrCreateMessageFile(std::string_view path) {
  return host::RecordFile::OpenOrCreate(path, MessageRecord::kSize);
}

void PostMessage(std::string_view file_name, std::string_view line1, std::string_view line2,
                 std::string_view line3, std::string_view sender, std::string_view recipient_name) {
  host::RecordFile file = OpenOrCreateMessageFile(file_name);
  file.Append(NewMessage(line1, line2, line3, sender, recipient_name).Encode());
  file.Close();
}

MessageWriter MessageWriter::Open(std::string_view path) {
  MessageWriter writer;
  writer.file_ = OpenOrCreateMessageFile(path);
  return writer;
}

void MessageWriter::PostMessage(std::string_view line1, std::string_view line2, std::string_view line3,
                                std::string_view sender, std::string_view recipient_name) {
  file_.Append(NewMessage(line1, line2, line3, sender, recipient_name).Encode());
}

// The cursor keeps a reference to the file, not a copy, so the file must outlive the walk.
UnreadMessages::UnreadMessages(const host::RecordFile& file, std::string_view recipient_name)
    : cursor_(file), hash_(UserNameHash(recipient_name)) {}

std::optional<NumberedMessage> UnreadMessages::Next() {
  while (auto bytes = cursor_.Next()) {
    MessageRecord message = MessageRecord::Decode(*bytes);
    if (message.RecipientNameHash == hash_ && message.ReadFlag == 0)
      return NumberedMessage{cursor_.index(), message};
  }
  return std::nullopt;
}

bool MarkMessageRead(host::RecordFile& file, const NumberedMessage& shown) {
  // Held from the count to the write, so that no pack can move records between the comparison and
  // the marking.
  host::FileLock lock(file.file());
  // A pack may have shortened the file: with 10 records left, index 10 is already past the end.
  if (shown.index >= file.Count()) return false;
  MessageRecord::Bytes now{};
  file.Read(shown.index, now);
  MessageRecord::Bytes expected = shown.message.Encode();
  if (!std::equal(now.begin(), now.end(), expected.begin())) return false;
  // Changes the one flag byte in the bytes just read; the rest goes back as it was.
  MarkRead(now);
  file.Write(shown.index, now);
  return true;
}

bool MessageIsRead(std::span<const uint8_t> record) { return record[MessageRecord::kReadFlagOffset] == 1; }

// Must give a record that MessageIsRead accepts, since the pack marks the old places of moved
// records with it.
void MarkRead(std::span<uint8_t> record) { record[MessageRecord::kReadFlagOffset] = 1; }

uint64_t PackMessages(host::RecordFile& file) { return PackRecords(file, MessageIsRead); }

}  // namespace records
