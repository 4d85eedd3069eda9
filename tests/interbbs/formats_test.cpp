/*
 * Checks text and byte formats against literals written out by hand, so that a mistake made alike
 * in reading and writing still shows. Board list text goes through ParseNetworkList into a list
 * that FindOwnBoard searches, and address text through ParseAddress. PacketFixture supplies the
 * 678-byte record that the encoding, receipt and fault tests start from, each with a copy of its
 * own. The pending file test is one sequence on one temporary file: later steps count on the
 * records and the acknowledgement that earlier ones left there.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "interbbs/address.h"
#include "interbbs/network_list.h"
#include "interbbs/pending_transactions.h"
#include "interbbs/transaction_record.h"
#include "support/temp_dir.h"

namespace interbbs {
namespace {

using testing_support::Hex;
using testing_support::HexRun;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

TEST(NetworkList, LinesCrLfOrLfWithTrailingBlanksCut) {
  // Two directory lines and an ignored third come first, then four lines a board: number, name,
  // address and one more ignored line. The blank lines at the end stand where a third number
  // would, and must not make a board.
  const std::string text =
      "/bbs/inbound  \r\n"
      "/bbs/netmail\n"
      "comment line\r\n"
      "1\r\n"
      "Alpha BBS \r\n"
      "2:250/10\r\n"
      "-\r\n"
      " 2 \n"
      "Beta BBS\n"
      "2:250/20  \n"
      "x\n"
      "\r\n\n";
  NetworkList list = ParseNetworkList(text);
  EXPECT_EQ(list.InboundDir, "/bbs/inbound");
  EXPECT_EQ(list.NetmailDir, "/bbs/netmail");
  // The count is asserted, not merely expected, because the lines below index Boards and would
  // read past its end.
  ASSERT_EQ(list.Boards.size(), 2u);
  EXPECT_EQ(list.Boards[0].Number, 1);
  EXPECT_EQ(list.Boards[0].Name, "Alpha BBS");
  EXPECT_EQ(list.Boards[0].Address, "2:250/10");
  EXPECT_EQ(list.Boards[1].Number, 2);
  EXPECT_EQ(list.Boards[1].Name, "Beta BBS");
  EXPECT_EQ(list.Boards[1].Address, "2:250/20");
}

TEST(NetworkList, LongLinesAreCutAndTheRestSkipped) {
  // A line keeps 255 characters, so 256 is the shortest one cut. The 45 characters left over from
  // the 300 must be dropped: read as a line of their own they would become NetmailDir and push
  // each later field down by one. The ignored lines are long too, as an overrun there would shift
  // the board that follows.
  std::string text = std::string(300, 'i') + "\r\n" + std::string(256, 'n') + "\r\n" + std::string(70, 'c') +
                     "\r\n7\r\n" + std::string(260, 'B') + "\r\n1:2/3\r\n" + std::string(61, 'z') + "\r\n8\r\nC\r\n1:2/4\r\n";
  NetworkList list = ParseNetworkList(text);
  EXPECT_EQ(list.InboundDir, std::string(255, 'i'));
  EXPECT_EQ(list.NetmailDir, std::string(255, 'n'));
  ASSERT_EQ(list.Boards.size(), 2u);
  EXPECT_EQ(list.Boards[0].Name, std::string(255, 'B'));
  EXPECT_EQ(list.Boards[1].Number, 8);
  EXPECT_EQ(list.Boards[1].Name, "C");
  // The last entry may lack its ignored line; the file just ends.
  EXPECT_EQ(list.Boards[1].Address, "1:2/4");
}

TEST(NetworkList, HeaderLinesOnlyAndDosEndOfFile) {
  NetworkList only = ParseNetworkList("in\r\nnet\r\nx\r\n");
  EXPECT_TRUE(only.Boards.empty());
  // "in" is the text of the first header line, which shows that header lines are not searched as
  // board names.
  EXPECT_FALSE(FindOwnBoard(only, "in", OwnBoardMatch::First));
  // The empty line serves as the ignored fourth line of board 1, so 0x1A stands exactly where the
  // next number would be read, and reading ends there.
  NetworkList eof = ParseNetworkList("in\r\nnet\r\nx\r\n1\r\nA\r\n1:1/1\r\n\r\n\x1a garbage\r\n");
  EXPECT_EQ(eof.Boards.size(), 1u);
  EXPECT_TRUE(ParseNetworkList("").Boards.empty());
}

TEST(NetworkList, BoardNumberValues) {
  // Both ends of the 16-bit range are read as they stand, and one step past either gives 0,
  // neither wrapped nor held at the limit: 32768 does not turn into -32768. Text that is not
  // wholly a number gives 0 as well, so 0 cannot be told from a bad line.
  const std::pair<std::string, int16_t> cases[] = {
      {"12", 12},      {"-7", -7},        {"+3", 3},    {" 5 ", 5},  {"32767", 32767}, {"-32768", -32768},
      {"32768", 0},    {"-32769", 0},     {"99999999999", 0}, {"abc", 0}, {"1x", 0},  {"", 0}, {"-", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(BoardNumberValue(text), value) << text;
}

TEST(NetworkList, OwnBoardByNameInCapitalsFirstOrLast) {
  NetworkList list = ParseNetworkList(
      "in\r\nnet\r\nx\r\n"
      "1\r\nHome BBS\r\n1:1/1\r\n-\r\n"
      "2\r\nOther\r\n1:1/2\r\n-\r\n"
      "3\r\nHOME bbs\r\n1:1/3\r\n-\r\n");
  // The result is an index into Boards, not a board number: boards 1 and 3 share the name but for
  // case, and are found as 0 and 2.
  EXPECT_EQ(FindOwnBoard(list, "home BBS", OwnBoardMatch::First), 0u);
  EXPECT_EQ(FindOwnBoard(list, "home BBS ", OwnBoardMatch::Last), 2u);
  EXPECT_EQ(FindOwnBoard(list, "other", OwnBoardMatch::First), 1u);
  // The whole name has to match; the beginning of one is not enough.
  EXPECT_FALSE(FindOwnBoard(list, "Home", OwnBoardMatch::First));
}

TEST(NetworkList, ReadFromFile) {
  TempDir dir;
  testing_support::WriteText(dir / "Farlink.Cfg", "in\nnet\nx\n4\nA\n1:2/3\n-\n");
  // The name asked for differs from the one on disk in case alone, so the lookup has to ignore
  // case even where the file system does not. An absent file gives no list at all, unlike an empty
  // text, which gives a list without boards.
  auto list = ReadNetworkList(dir / "FARLINK.CFG");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Boards.at(0).Number, 4);
  EXPECT_FALSE(ReadNetworkList(dir / "absent.cfg"));
}

TEST(Address, ParsedOrRefused) {
  using A = msgbase::NetAddress;
  // The zone may be left out and then reads as 0, but a fourth part is refused even when it is 0.
  // Each part ends at 65535, and one bad part refuses the whole text.
  const std::pair<std::string, std::optional<A>> cases[] = {
      {"2:250/10", A{2, 250, 10, 0}},
      {" 9:999/20 ", A{9, 999, 20, 0}},
      {"250/10", A{0, 250, 10, 0}},
      {"65535:65535/65535", A{65535, 65535, 65535, 0}},
      {"2:250/10/5", std::nullopt},
      {"2:250", std::nullopt},
      {"", std::nullopt},
      {"x:250/10", std::nullopt},
      {"2:250/", std::nullopt},
      {":250/10", std::nullopt},
      {"2:65536/1", std::nullopt},
      {"2:250/10.0", std::nullopt},
      {"2:2:250/10", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(ParseAddress(text), want) << text;
  EXPECT_EQ(msgbase::AddressText({2, 250, 10, 0}), "2:250/10");
}

// A transfer of 10 minutes from JOHN DOE on board -3 (2:250/10) to JOE on
// board 2 (2:250/20), identifier 0x12345678.
std::vector<uint8_t> PacketFixture() {
  // Offsets used by the tests below: header text 0, 0x1A at 80, board numbers 81 and 83, addresses
  // 85 and 341 (a count byte and 255 characters), users 597 and 633 (a count byte and 35), minutes
  // 669, kbytes 671, the accepted byte 673, identifier 674. Numbers are little-endian, so -3 is fd
  // ff.
  return Hex(
      "54 6f 6c 76 61 6e 65 20 49 6e 74 65 72 42 42 53 20 54 72 61 6e 73 61 63 74 69 6f 6e 20 52 65 63 6f 72 64 73 " +
      HexRun("20", 44) +
      "1a "
      "02 00 fd ff "
      "08 32 3a 32 35 30 2f 32 30 " + HexRun("00", 247) +
      "08 32 3a 32 35 30 2f 31 30 " + HexRun("00", 247) +
      "08 4a 4f 48 4e 20 44 4f 45 " + HexRun("00", 27) +
      "03 4a 4f 45 " + HexRun("00", 32) +
      "0a 00 00 00 00 78 56 34 12");
}

TEST(TransactionRecord, ByteForByte) {
  auto bytes = PacketFixture();
  // Must hold before the decoding below, which takes 678 bytes from a bare pointer without asking
  // the vector for its size.
  ASSERT_EQ(bytes.size(), kTransactionRecordSize);
  TransactionRecord t = NewTransactionRecord();
  t.ToBoardNumber = 2;
  t.FromBoardNumber = -3;
  t.ToAddress = "2:250/20";
  t.FromAddress = "2:250/10";
  t.FromUser = "JOHN DOE";
  t.ToUser = "JOE";
  t.Minutes = 10;
  t.TransactionId = 0x12345678;
  auto encoded = t.Encode();
  EXPECT_EQ(std::vector<uint8_t>(encoded.begin(), encoded.end()), bytes);

  // Decodes the handmade bytes and not the encoder's output, so that two matching errors cannot
  // cancel out.
  TransactionRecord d = TransactionRecord::Decode(std::span<const uint8_t, kTransactionRecordSize>(bytes.data(), 678));
  EXPECT_EQ(d.ToBoardNumber, 2);
  EXPECT_EQ(d.FromBoardNumber, -3);
  EXPECT_EQ(d.ToAddress.str(), "2:250/20");
  EXPECT_EQ(d.FromUser.str(), "JOHN DOE");
  EXPECT_EQ(d.ToUser.str(), "JOE");
  EXPECT_EQ(d.Minutes, 10);
  EXPECT_EQ(d.Kbytes, 0);
  EXPECT_EQ(d.TransactionId, 0x12345678);
}

TEST(TransactionRecord, ReceiptExchangesTheEndsOnly) {
  auto bytes = PacketFixture();
  // Undefined bytes after a text survive the exchange.
  bytes[85 + 200] = 0xEE;
  TransactionRecord packet = TransactionRecord::Decode(std::span<const uint8_t, kTransactionRecordSize>(bytes.data(), 678));
  auto receipt = MakeReceipt(packet, true).Encode();
  // The 0xEE at 285 is byte 200 of the first address field and has to turn up at 341 + 200 = 541,
  // so whole fields change places, not just their texts. Minutes and identifier stay, and the byte
  // at 673 becomes 1.
  std::vector<uint8_t> want = Hex(
      "54 6f 6c 76 61 6e 65 20 49 6e 74 65 72 42 42 53 20 54 72 61 6e 73 61 63 74 69 6f 6e 20 52 65 63 6f 72 64 73 " +
      HexRun("20", 44) +
      "1a "
      "fd ff 02 00 "
      "08 32 3a 32 35 30 2f 31 30 " + HexRun("00", 247) +
      "08 32 3a 32 35 30 2f 32 30 " + HexRun("00", 191) + "ee " + HexRun("00", 55) +
      "03 4a 4f 45 " + HexRun("00", 32) +
      "08 4a 4f 48 4e 20 44 4f 45 " + HexRun("00", 27) +
      "0a 00 00 00 01 78 56 34 12");
  EXPECT_EQ(std::vector<uint8_t>(receipt.begin(), receipt.end()), want);
  EXPECT_EQ(MakeReceipt(packet, false).Accepted, 0);
}

TEST(TransactionRecord, IdentifierAndPacketName) {
  // CRC-32 without final inversion of "JOHN DOE09:05:07".
  EXPECT_EQ(static_cast<uint32_t>(TransactionId("John Doe", "09:05:07")), 0xD2614B28u);
  // The whole caller name counts, beyond the 35 characters of FromUser.
  EXPECT_NE(TransactionId(std::string(36, 'a'), "09:05:07"), TransactionId(std::string(35, 'a'), "09:05:07"));
  // The name is the low 16 bits of the magnitude, in decimal. 0xD2614B28 is negative with
  // magnitude 0x2D9EB4D8, and 0xB4D8 is 46296. Names are therefore not unique: 5 and -5 share one,
  // as do 0 and 65536.
  const std::pair<int32_t, std::string> names[] = {
      {-5, "5"},           {5, "5"},         {65536, "0"},       {0x7FFFFFFF, "65535"}, {0x0001FFFF, "65535"},
      {0, "0"},            {-1, "1"},        {INT32_MIN, "0"},   {static_cast<int32_t>(0xD2614B28u), "46296"},
  };
  for (const auto& [id, name] : names) EXPECT_EQ(PacketName(id), name) << id;
}

TEST(TransactionRecord, InboundFaults) {
  auto good = PacketFixture();
  EXPECT_FALSE(InboundFault(good));
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  // Each row changes one byte. A count of 36 is one more than a user field holds; 341 + 6 is the
  // slash of 2:250/10.
  const Case damaged[] = {
      {"from user length", 597, 36},
      {"to user length", 633, 0xFF},
      {"to address", 85 + 1, 'x'},
      {"from address", 341 + 6, '.'},
      {"empty to address", 85, 0},
      {"ESC in the from user", 597 + 3, 0x1B},
      {"CR in the to user", 633 + 2, 0x0D},
      {"DEL in the to address", 85 + 2, 0x7F},
  };
  for (const Case& c : damaged) {
    // A fresh copy for each row, so that a fault is not covered by one left from the row before.
    auto bytes = good;
    bytes[c.offset] = c.value;
    EXPECT_TRUE(InboundFault(bytes)) << c.what;
  }
  // A CR at the end of an address would still parse; it is refused all the same.
  auto trailing_cr = good;
  // The count goes from 8 to 9 to take the CR into the text; otherwise it would lie among the
  // undefined bytes after it.
  trailing_cr[341] = 9;
  trailing_cr[341 + 9] = 0x0D;
  EXPECT_TRUE(InboundFault(trailing_cr));
  std::vector<uint8_t> short_file(good.begin(), good.end() - 1);
  EXPECT_TRUE(InboundFault(short_file));
  // Changes the fixture itself, so it has to come after the copies made from it. One byte too many
  // is a fault just as one too few is.
  good.push_back(0);
  EXPECT_TRUE(InboundFault(good));
  EXPECT_TRUE(InboundFault({}));
}

TEST(PendingTransactions, AppendFindAndRewrite) {
  TempDir dir;
  std::string path = dir / "Farlink.Dat";
  // Opening does not create the file; the first append does.
  EXPECT_FALSE(PendingTransactionFile::Open(path));
  TransactionRecord a = NewTransactionRecord();
  a.TransactionId = 77;
  a.Minutes = 5;
  TransactionRecord b = a;
  b.TransactionId = 88;
  EXPECT_EQ(AppendPendingTransaction(path, a), 0u);
  EXPECT_EQ(AppendPendingTransaction(path, b), 1u);
  // The same identifier with other kbytes, so that the two records for 88 can be told apart when
  // found.
  b.Kbytes = 9;
  EXPECT_EQ(AppendPendingTransaction(path, b), 2u);
  EXPECT_EQ(ReadBytes(path).size(), 3 * kTransactionRecordSize);

  auto file = PendingTransactionFile::Open(path);
  ASSERT_TRUE(file);
  auto found = file->Find(88);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->index, 1u);
  EXPECT_EQ(found->record.Kbytes, 0);
  // Acknowledge it: the next search for 88 finds the later record.
  found->record.TransactionId = kAcknowledgedId;
  // Written in place at the index that Find gave; the record count and the other records stay as
  // they are.
  file->Write(found->index, found->record);
  auto next = file->Find(88);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->index, 2u);
  EXPECT_EQ(next->record.Kbytes, 9);
  // An identifier of -1 finds no acknowledged record.
  EXPECT_FALSE(file->Find(kAcknowledgedId));
  EXPECT_FALSE(file->Find(99));
  auto bytes = ReadBytes(path);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 678 + 674, bytes.begin() + 678 + 678), Hex("ff ff ff ff"));

  // A record written by hand whose identifier is -123456789 (eb 32 a4 f8,
  // little-endian): found by all four bytes, never by three of them.
  std::vector<uint8_t> by_hand(kTransactionRecordSize, 0x20);
  by_hand[80] = 0x1A;
  const auto id = Hex("eb 32 a4 f8");
  std::copy(id.begin(), id.end(), by_hand.begin() + 674);
  bytes.insert(bytes.end(), by_hand.begin(), by_hand.end());
  WriteBytes(path, bytes);
  // Opened anew because the whole file has just been replaced from outside.
  auto again = PendingTransactionFile::Open(path);
  ASSERT_TRUE(again);
  auto negative = again->Find(-123456789);
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->index, 3u);
  EXPECT_FALSE(again->Find(0x00A432EB));
  // Flips one bit in the second byte, 32 to 33, while the other three still match.
  EXPECT_FALSE(again->Find(-123456789 ^ 0x100));
}

}  // namespace
}  // namespace interbbs
