#pragma once
// TransactionRecord: one interBBS transfer of minutes or kbytes, as it
// stands in "Farlink.Dat", in a transfer packet (.XFR) and, with its ends
// exchanged, in a return receipt (.RET). 678 bytes, little-endian:
//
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

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "records/counted_string.h"

namespace interbbs {

inline constexpr size_t kTransactionRecordSize = 678;
inline constexpr int32_t kAcknowledgedId = -1;

struct TransactionRecord {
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

  using Bytes = std::array<uint8_t, kTransactionRecordSize>;
  Bytes Encode() const;
  static TransactionRecord Decode(std::span<const uint8_t, kTransactionRecordSize> bytes);
};

static_assert(80 + 1 + 2 + 2 + 2 * records::CountedString<255>::kSize + 2 * records::CountedString<35>::kSize + 2 +
                  2 + 1 + 4 ==
              kTransactionRecordSize);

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
