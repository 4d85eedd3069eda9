#pragma once
// MessageRecord: one 370-byte note of the internal messages file
// "BankMsg.Dat", addressed by the hash of the recipient's name.
// Its layout is the table after the struct.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "records/counted_string.h"
#include "records/field_table.h"

namespace records {

struct MessageRecord {
  static constexpr size_t kSize = 370;
  // Where the pack finds the flag without decoding the whole record.
  static constexpr size_t kReadFlagOffset = 81;
  using Bytes = std::array<uint8_t, kSize>;

  std::array<uint8_t, 80> HeaderText{};
  uint8_t EndOfTextMark = 0;
  uint8_t ReadFlag = 0;
  uint32_t RecipientNameHash = 0;
  CountedString<40> Sender;
  std::array<CountedString<80>, 3> MessageLines;

  Bytes Encode() const;
  // Decode: exactly kSize bytes.
  static MessageRecord Decode(std::span<const uint8_t> bytes);
};

// Layout, little-endian:
//   OFFSET SIZE FIELD
//        0   80 HeaderText (blank-padded)
//       80    1 EndOfTextMark (0x1A)
//       81    1 ReadFlag (0 unread, 1 read)
//       82    4 RecipientNameHash
//       86   41 Sender            counted string of 40
//      127   81 MessageLines[0]   counted string of 80
//      208   81 MessageLines[1]   counted string of 80
//      289   81 MessageLines[2]   counted string of 80
inline constexpr FieldTable kMessageRecordFields{
    "MessageRecord", MessageRecord::kSize,
    Field{0, 80, kBytes, &MessageRecord::HeaderText},
    Field{80, 1, kU8, &MessageRecord::EndOfTextMark},
    Field{81, 1, kBoolean, &MessageRecord::ReadFlag},
    Field{82, 4, kU32, &MessageRecord::RecipientNameHash},
    Field{86, 41, kCounted, &MessageRecord::Sender},
    Field{127, 3 * 81, kCounted, &MessageRecord::MessageLines},
};
static_assert(kMessageRecordFields.Sound());
static_assert(kMessageRecordFields.OffsetOf(&MessageRecord::ReadFlag) == MessageRecord::kReadFlagOffset);

// MessageHeaderText: "Tolvane 0.50  Bank Messages File", padded to 80.
std::string MessageHeaderText();

// NewMessage: a message as PostMessage writes it: header, end mark, unread,
// the hash of the recipient's name in capitals, the sender cut to 40 and
// each line cut to 80 characters.
MessageRecord NewMessage(std::string_view line1, std::string_view line2, std::string_view line3,
                         std::string_view sender, std::string_view recipient_name);

}  // namespace records
