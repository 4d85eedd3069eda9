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

  std::array<uint8_t, 80> header_text{};
  uint8_t end_of_text_mark = 0x1A;
  int16_t to_board_number = 0;
  int16_t from_board_number = 0;
  records::CountedString<255> to_address;
  records::CountedString<255> from_address;
  records::CountedString<35> from_user;
  records::CountedString<35> to_user;
  uint16_t minutes = 0;
  uint16_t kbytes = 0;
  uint8_t accepted = 0;
  int32_t transaction_id = 0;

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
    records::Field{0, 80, records::kBytes, &TransactionRecord::header_text},
    records::Field{80, 1, records::kU8, &TransactionRecord::end_of_text_mark},
    records::Field{81, 2, records::kI16, &TransactionRecord::to_board_number},
    records::Field{83, 2, records::kI16, &TransactionRecord::from_board_number},
    records::Field{85, 256, records::kCounted, &TransactionRecord::to_address},
    records::Field{341, 256, records::kCounted, &TransactionRecord::from_address},
    records::Field{597, 36, records::kCounted, &TransactionRecord::from_user},
    records::Field{633, 36, records::kCounted, &TransactionRecord::to_user},
    records::Field{669, 2, records::kU16, &TransactionRecord::minutes},
    records::Field{671, 2, records::kU16, &TransactionRecord::kbytes},
    records::Field{673, 1, records::kU8, &TransactionRecord::accepted},
    records::Field{674, 4, records::kI32, &TransactionRecord::transaction_id},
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
