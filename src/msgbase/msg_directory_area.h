#pragma once
// MsgDirectoryArea: a directory of numbered FTS-0001 stored messages, one
// file a message: a 190-byte header, the text, and a zero byte.
//
// Header as this format writes it (words little-endian unless said):
//   OFFSET SIZE FIELD
//        0   36 from name, at most 35 characters and a zero
//       36   36 to name, likewise
//       72   72 subject, at most 71 characters and a zero
//      144   20 "DD Mon YY  HH:MM:SS" and a zero
//      164    2 times read (0)
//      166    2 destination node
//      168    2 origin node
//      170    2 cost (0)
//      172    2 origin net
//      174    2 destination net
//      176    4 date and time written: packed DOS date (high word) and time,
//               most significant byte first
//      180    4 date and time stored, same form and byte order
//      184    2 reply to (0)
//      186    2 attributes
//      188    2 next reply (0)
// Zones travel only in the INTL kludge line of the text.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/message_area.h"

namespace msgbase {

inline constexpr size_t kMsgHeaderSize = 190;
inline constexpr size_t kMsgImageSize = 33001;  // header and text together
inline constexpr size_t kMsgAreaPathLimit = 110;

// Attribute bits (FTS-0001).
inline constexpr uint16_t kAttrPrivate = 0x0001;
inline constexpr uint16_t kAttrCrash = 0x0002;
inline constexpr uint16_t kAttrReceived = 0x0004;
inline constexpr uint16_t kAttrSent = 0x0008;
inline constexpr uint16_t kAttrFileAttached = 0x0010;
inline constexpr uint16_t kAttrKillSent = 0x0080;
inline constexpr uint16_t kAttrLocal = 0x0100;

// MessageNumberOf: the number a file name "N.MSG" carries (any spelling of
// the extension), or 0 when the name before the dot is not a decimal number
// from 1 to 65535.
uint32_t MessageNumberOf(std::string_view file_name);

// DateTextHeader: the 11 header bytes for a date text "MM-DD-YY":
// "DD Mon YY  ", "???" for a month that is not 1 to 12.
std::string DateTextHeader(std::string_view mm_dd_yy);

// TimeTextHeader: the 8 header bytes for a time text: its first 8
// characters and ":00", cut to 8, so "HH:MM" gains ":00" seconds.
std::string TimeTextHeader(std::string_view time_text);

// WrittenStamp: the packed DOS date (high word) and time of kept date
// "MM-DD-YY" and time "HH:MM" texts, seconds 0. Years below 80 are 20xx.
uint32_t WrittenStamp(std::string_view date8, std::string_view time5);

// KeepHighestNumbersForTheRun: from now on each area directory is looked
// at once for its highest number, which the messages written then raise; a
// number taken meanwhile by another writer is stepped over. For a program
// that posts many messages in one run (farlink); without it every message
// looks at the directory afresh.
void KeepHighestNumbersForTheRun();

// StageMessages: while on, SaveNewMessage writes each message whole under
// a temporary name of its own and leaves it there, unsynced and without a
// number (it returns 0 once the copy is written). LinkStagedMessages then
// gives each copy its number, in the order they were saved, and syncs
// nothing. For a program that posts many messages in one unit and syncs
// their file system once for all (farlink's batch): it syncs before the
// links, so that a number is only ever given to bytes that last, and after
// them, before it notes the messages posted.
void StageMessages(bool on);
// LinkStagedMessages: 0 or the errno value for each staged message, in
// order; no copy waits after it.
std::vector<uint16_t> LinkStagedMessages();

class MsgDirectoryArea final : public MessageArea {
 public:
  explicit MsgDirectoryArea(host::Clock& clock);

  void SetAreaPath(std::string_view path) override;
  uint16_t OpenStorage() override { return 0; }
  uint16_t CloseStorage() override { return 0; }
  void SetDestAddress(const NetAddress& a) override;
  void SetOrigAddress(const NetAddress& a) override;
  void SetFromName(std::string_view name) override { SetField(0, 36, name); }
  void SetToName(std::string_view name) override { SetField(36, 36, name); }
  void SetSubject(std::string_view subject) override { SetField(72, 72, subject); }
  void SetDateText(std::string_view mm_dd_yy) override;
  void SetTimeText(std::string_view hh_mm_ss) override;
  void SetLocalFlag(bool on) override { SetAttribute(kAttrLocal, on); }
  void SetReceivedFlag(bool on) override { SetAttribute(kAttrReceived, on); }
  void SetPrivateFlag(bool on) override { SetAttribute(kAttrPrivate, on); }
  void SetCrashFlag(bool on) override { SetAttribute(kAttrCrash, on); }
  void SetKillSentFlag(bool on) override { SetAttribute(kAttrKillSent, on); }
  void SetSentFlag(bool on) override { SetAttribute(kAttrSent, on); }
  void SetFileAttachedFlag(bool on) override { SetAttribute(kAttrFileAttached, on); }
  void AppendLine(std::string_view text) override;
  uint16_t SaveNewMessage() override;
  void BeginNewMessage() override;

  // GetHighestNumber: the largest message number in the directory, at
  // least 1 (so the first message written is number 2).
  uint32_t GetHighestNumber() const;
  const std::string& area_path() const { return path_; }
  uint32_t current_number() const { return current_number_; }
  size_t text_position() const { return position_; }

 private:
  void AppendChar(uint8_t c);
  void SetField(size_t offset, size_t size, std::string_view text);
  void SetWord(size_t offset, uint16_t v);
  void SetStamp(size_t offset, uint32_t stamp);
  void SetAttribute(uint16_t bit, bool on);
  void AppendIntlLine();

  host::Clock& clock_;
  std::string path_;
  std::array<uint8_t, kMsgImageSize> image_{};
  size_t position_ = kMsgHeaderSize;
  NetAddress dest_;
  NetAddress orig_;
  std::string date_text_;
  std::string time_text_;
  uint32_t current_number_ = 0;
};

}  // namespace msgbase

namespace msgbase {

// HasMessageWithSubject: whether a message of the directory carries this
// subject (as stored: at most 71 characters). A poster that may have been
// stopped between writing a message and noting it asks this first, so
// that it never writes the same message twice.
bool HasMessageWithSubject(std::string_view dos_dir, std::string_view subject);

// TemporaryMessageName: the name a program writes a message under before
// it takes its number, hidden from a mailer's *.MSG scan: one a process.
std::string TemporaryMessageName(long pid);
// The same, for the staged copies of one process: one a message.
std::string TemporaryMessageName(long pid, long sequence);

// RemoveAbandonedMessages: removes the temporary messages of programs that
// were stopped while writing one (a writer holds its copy's lock).
void RemoveAbandonedMessages(std::string_view dos_dir);

}  // namespace msgbase
