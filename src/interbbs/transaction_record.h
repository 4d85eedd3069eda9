#pragma once
// TransactionRecord: one interBBS transfer of minutes or kbytes, as it
// stands in "Farlink.Dat", in a transfer packet (.XFR) and, with its ends
// exchanged, in a return receipt (.RET). Its layout is the table after the
// struct.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "records/counted_string.h"
#include "records/field_table.h"

namespace interbbs {

inline constexpr size_t kTransactionRecordSize = 678;
inline constexpr int32_t kAcknowledgedId = -1;

struct TransactionRecord {
  static constexpr size_t kSize = kTransactionRecordSize;
  using Bytes = std::array<uint8_t, kSize>;

  std::array<uint8_t, 80> HeaderText{};
  uint8_t EndOfTextMark = 0x1A;
  int16_t ToBoardNumber = 0;
  int16_t FromBoardNumber = 0;
  records::CountedString<255> ToAddress;
  records::CountedString<255> FromAddress;
  records::CountedString<35> FromUser;
  records::CountedString<35> ToUser;
  uint16_t Minutes = 0;
  uint16_t Kbytes = 0;
  uint8_t Accepted = 0;
  int32_t TransactionId = 0;

  Bytes Encode() const;
  static TransactionRecord Decode(std::span<const uint8_t, kTransactionRecordSize> bytes);
};

// Layout, little-endian:
//   OFFSET SIZE FIELD
//        0   80 HeaderText "Tolvane InterBBS Transaction Records", blanks
//       80    1 EndOfTextMark 0x1A
//       81    2 ToBoardNumber, signed: the board that credits the amount
//       83    2 FromBoardNumber, signed: the board it comes from
//       85  256 ToAddress, counted string of 255
//      341  256 FromAddress, counted string of 255
//      597   36 FromUser, counted string of 35: the sender, in capitals
//      633   36 ToUser, counted string of 35: the receiver as typed
//      669    2 Minutes (0 in a kbyte transfer)
//      671    2 Kbytes (0 in a time transfer)
//      673    1 Accepted: in a receipt 1 credited, 0 refused
//      674    4 TransactionId, signed; -1 in Farlink.Dat means acknowledged
inline constexpr records::FieldTable kTransactionRecordFields{
    "TransactionRecord", TransactionRecord::kSize,
    records::Field{0, 80, records::kBytes, &TransactionRecord::HeaderText},
    records::Field{80, 1, records::kU8, &TransactionRecord::EndOfTextMark},
    records::Field{81, 2, records::kI16, &TransactionRecord::ToBoardNumber},
    records::Field{83, 2, records::kI16, &TransactionRecord::FromBoardNumber},
    records::Field{85, 256, records::kCounted, &TransactionRecord::ToAddress},
    records::Field{341, 256, records::kCounted, &TransactionRecord::FromAddress},
    records::Field{597, 36, records::kCounted, &TransactionRecord::FromUser},
    records::Field{633, 36, records::kCounted, &TransactionRecord::ToUser},
    records::Field{669, 2, records::kU16, &TransactionRecord::Minutes},
    records::Field{671, 2, records::kU16, &TransactionRecord::Kbytes},
    records::Field{673, 1, records::kU8, &TransactionRecord::Accepted},
    records::Field{674, 4, records::kI32, &TransactionRecord::TransactionId},
};
static_assert(kTransactionRecordFields.Sound());

// NewTransactionRecord: a record with its header text and mark, the rest 0.
TransactionRecord NewTransactionRecord();

// TransactionId: the name hash of the sender's CallerName in capitals (up
// to 40 characters) followed at once by the ClockText of the transfer.
int32_t TransactionId(std::string_view caller_name, std::string_view clock_text);

// PacketName: the low 16 bits of the identifier's absolute value, in
// decimal: -5 gives "5", 65536 gives "0".
std::string PacketName(int32_t transaction_id);

// MakeReceipt: the packet's record with ToBoardNumber/FromBoardNumber,
// ToAddress/FromAddress and FromUser/ToUser exchanged and Accepted set; every
// other byte unchanged.
TransactionRecord MakeReceipt(const TransactionRecord& packet, bool accepted);

// MirrorsEnds: whether a receipt's ends are the original's exchanged: the
// same boards, addresses and users (texts compared, since the bytes after a
// counted text are undefined).
bool MirrorsEnds(const TransactionRecord& receipt, const TransactionRecord& original);

// InboundFault: why bytes that arrived from another board cannot be used as
// a record, or nothing when they can: the wrong size, a length byte beyond
// its field, a control character in a name or address, or an address that
// does not parse.
std::optional<std::string> InboundFault(std::span<const uint8_t> bytes);

}  // namespace interbbs
