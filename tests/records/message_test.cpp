#include "records/message_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "fixture.h"
#include "host/exit.h"
#include "records/message_file.h"
#include "records/pack.h"
#include "support/temp_dir.h"

namespace records {
namespace {

using records_test::Fixture;
using records_test::Vec;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// A notice from the bank to ann smith, unread. The hash of "ANN SMITH" was
// worked out apart from the code (CRC-32 as the name hash defines it).
Fixture NoticeFixture() {
  Fixture f;
  f.text("Tolvane 0.50  Bank Messages File").blanks(48);  // 0 header
  f.hex("1a 00");                                         // 80 mark, 81 unread
  f.hex("9e f5 c6 30");                                   // 82 hash of ANN SMITH
  f.hex("10").text("Tolvane Computer").zeros(24);         // 86 sender
  f.hex("1e").text("Joe transferred 5 mins to you.").zeros(50);  // 127 line 1
  f.hex("02").text("Hi").zeros(78);                       // 208 line 2
  f.hex("00").zeros(80);                                  // 289 line 3
  return f;
}

TEST(MessageRecord, LayoutByteForByte) {
  Fixture f = NoticeFixture();
  ASSERT_EQ(f.size(), MessageRecord::kSize);
  MessageRecord m = NewMessage("Joe transferred 5 mins to you.", "Hi", "", "Tolvane Computer", "ann smith");
  EXPECT_EQ(Vec(m.Encode()), f.bytes());
  MessageRecord d = MessageRecord::Decode(f.bytes());
  EXPECT_EQ(d.RecipientNameHash, 0x30C6F59Eu);
  EXPECT_EQ(d.ReadFlag, 0);
  EXPECT_EQ(d.Sender.str(), "Tolvane Computer");
  EXPECT_EQ(d.MessageLines[0].str(), "Joe transferred 5 mins to you.");
  EXPECT_EQ(d.MessageLines[2].str(), "");
  EXPECT_EQ(MessageHeaderText(), "Tolvane 0.50  Bank Messages File" + std::string(48, ' '));

  std::vector<uint8_t> odd = f.bytes();
  odd[86] = 200;    // impossible sender length: 40 characters at most
  odd[369] = 0x5A;  // a byte after the third line's text
  MessageRecord o = MessageRecord::Decode(odd);
  EXPECT_EQ(o.Sender.str().size(), 40u);
  EXPECT_EQ(Vec(o.Encode()), odd);
}

TEST(MessageRecord, TextsAreCutToTheirFields) {
  const std::string long_sender(45, 'S'), long_line(90, 'L');
  MessageRecord m = NewMessage(long_line, "", "", long_sender, "x");
  EXPECT_EQ(m.Sender.str(), std::string(40, 'S'));
  EXPECT_EQ(m.MessageLines[0].str(), std::string(80, 'L'));
}

std::vector<uint64_t> UnreadFor(const host::RecordFile& file, const std::string& name) {
  std::vector<uint64_t> found;
  UnreadMessages walk(file, name);
  while (auto m = walk.Next()) found.push_back(m->index);
  return found;
}

TEST(MessageFile, PostCreatesAndAppendsAndTheWalkFindsTheRecipientsUnread) {
  TempDir dir;
  const std::string path = dir / "BankMsg.Dat";
  PostMessage(path, "one", "", "", "Joe", "ann smith");
  EXPECT_EQ(ReadBytes(path).size(), 370u);
  PostMessage(dir / "BANKMSG.DAT", "two", "", "", "Joe", "Bob");
  PostMessage(path, "three", "", "", "Joe", "ANN SMITH");
  PostMessage(path, "four", "", "", "Joe", "Ann Smith");
  host::RecordFile file = OpenOrCreateMessageFile(path);
  ASSERT_EQ(file.Count(), 4u);
  EXPECT_EQ(UnreadFor(file, "Ann Smith"), (std::vector<uint64_t>{0, 2, 3}));
  EXPECT_EQ(UnreadFor(file, "bob"), (std::vector<uint64_t>{1}));
  EXPECT_EQ(UnreadFor(file, "Ann Smit"), std::vector<uint64_t>{});

  UnreadMessages walk(file, "Ann Smith");
  auto first = walk.Next();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->message.MessageLines[0].str(), "one");
  EXPECT_TRUE(MarkMessageRead(file, *first));
  EXPECT_EQ(ReadBytes(path)[81], 1);
  EXPECT_EQ(UnreadFor(file, "Ann Smith"), (std::vector<uint64_t>{2, 3}));
}

TEST(MessageFile, MarkReadRefusesARecordThatIsNoLongerTheOneShown) {
  TempDir dir;
  const std::string path = dir / "BankMsg.Dat";
  PostMessage(path, "old", "", "", "Joe", "Ann");
  PostMessage(path, "new", "", "", "Joe", "Ann");
  host::RecordFile file = OpenOrCreateMessageFile(path);
  UnreadMessages walk(file, "Ann");
  auto first = walk.Next();
  auto second = walk.Next();
  ASSERT_TRUE(first && second);
  // Another node marks the first read and packs: "new" moves to record 0.
  {
    host::RecordFile other = OpenOrCreateMessageFile(path);
    EXPECT_TRUE(MarkMessageRead(other, *first));
    EXPECT_EQ(PackMessages(other), 1u);
  }
  EXPECT_FALSE(MarkMessageRead(file, *second));  // record 1 is gone
  EXPECT_FALSE(MarkMessageRead(file, *first));   // record 0 now holds "new"
  EXPECT_EQ(UnreadFor(file, "Ann"), (std::vector<uint64_t>{0}));  // "new" stays unread
}

TEST(MessageWriter, KeptOpenItAppendsAtTheRealEndAroundOthersAndAPack) {
  TempDir dir;
  testing_support::CurrentDirectoryGuard here(dir.path());
  MessageWriter farlink = MessageWriter::Open();
  farlink.PostMessage("a", "", "", "Tolvane Computer", "Ann");
  PostMessage(dir / "BankMsg.Dat", "b", "", "", "Joe", "Bob");  // the door, meanwhile
  farlink.PostMessage("c", "", "", "Tolvane Computer", "Ann");
  {
    // The maintenance packs while Farlink still has the file open.
    host::RecordFile door = OpenOrCreateMessageFile(dir / "BankMsg.Dat");
    UnreadMessages walk(door, "Ann");
    auto a = walk.Next();
    ASSERT_TRUE(a.has_value());
    EXPECT_TRUE(MarkMessageRead(door, *a));
    EXPECT_EQ(PackMessages(door), 1u);
  }
  farlink.PostMessage("d", "", "", "Tolvane Computer", "Ann");
  farlink.Close();
  host::RecordFile file = OpenOrCreateMessageFile(dir / "BankMsg.Dat");
  std::vector<std::string> lines;
  for (uint64_t i = 0; i < file.Count(); ++i) {
    MessageRecord::Bytes b{};
    file.Read(i, b);
    lines.push_back(MessageRecord::Decode(b).MessageLines[0].str());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(ReadBytes(dir / "BankMsg.Dat").size(), 3 * 370u);
}

// A messages file from a pattern of R (read) and U (unread); each record's
// first line is its number, so order can be checked.
void WritePattern(const std::string& path, const std::string& pattern, size_t extra_bytes = 0) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < pattern.size(); ++i) {
    MessageRecord m = NewMessage(std::to_string(i), "", "", "Joe", "Ann");
    m.ReadFlag = pattern[i] == 'R' ? 1 : 0;
    auto b = m.Encode();
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  bytes.insert(bytes.end(), extra_bytes, 0xEE);
  WriteBytes(path, bytes);
}

// The records left, as "number:flag" texts.
std::vector<std::string> Contents(const std::string& path) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  std::vector<std::string> out;
  for (size_t at = 0; at + 370 <= bytes.size(); at += 370) {
    MessageRecord m = MessageRecord::Decode(std::span<const uint8_t>(bytes).subspan(at, 370));
    out.push_back(m.MessageLines[0].str() + ":" + std::to_string(m.ReadFlag));
  }
  return out;
}

TEST(PackMessages, RemovesReadKeepsUnreadInOrder) {
  using Texts = std::vector<std::string>;
  struct Case {
    const char* pattern;
    uint64_t removed;
    Texts left;
  } cases[] = {
      {"RURU", 2, {"1:0", "3:0"}},
      {"RRRR", 4, {}},
      {"UUU", 0, {"0:0", "1:0", "2:0"}},
      {"RUR", 2, {"1:0"}},
      {"URRU", 2, {"0:0", "3:0"}},
      {"UUUR", 1, {"0:0", "1:0", "2:0"}},
      {"R", 1, {}},
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir / "BankMsg.Dat";
    WritePattern(path, c.pattern);
    std::vector<uint8_t> before = ReadBytes(path);
    host::RecordFile file = OpenOrCreateMessageFile(path);
    EXPECT_EQ(PackMessages(file), c.removed) << c.pattern;
    EXPECT_EQ(Contents(path), c.left) << c.pattern;
    EXPECT_EQ(ReadBytes(path).size(), c.left.size() * 370) << c.pattern;
    if (c.removed == 0) {
      EXPECT_EQ(ReadBytes(path), before) << c.pattern;  // untouched
    }
  }
}

TEST(PackMessages, APartialRecordGoesOnlyWithACut) {
  TempDir dir;
  const std::string path = dir / "BankMsg.Dat";
  WritePattern(path, "UU", 100);
  {
    host::RecordFile file = OpenOrCreateMessageFile(path);
    EXPECT_EQ(PackMessages(file), 0u);
  }
  EXPECT_EQ(ReadBytes(path).size(), 2 * 370u + 100);
  WritePattern(path, "RU", 100);
  host::RecordFile file = OpenOrCreateMessageFile(path);
  EXPECT_EQ(PackMessages(file), 1u);
  EXPECT_EQ(Contents(path), (std::vector<std::string>{"1:0"}));
  EXPECT_EQ(ReadBytes(path).size(), 370u);
}

// A pattern long enough for several of the pack's blocks.
std::string MixedPattern(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string p;
  for (size_t i = 0; i < n; ++i) p += (random() % 3 == 0) ? 'U' : 'R';
  return p;
}

std::vector<std::string> ExpectedAfterPack(const std::string& pattern) {
  std::vector<std::string> out;
  for (size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] == 'U') out.push_back(std::to_string(i) + ":0");
  return out;
}

TEST(PackMessages, ManyBlocksInOnePass) {
  TempDir dir;
  const std::string path = dir / "BankMsg.Dat";
  const std::string pattern = "UUUU" + MixedPattern(8000, 7) + "RRR";
  WritePattern(path, pattern);
  host::RecordFile file = OpenOrCreateMessageFile(path);
  const auto expected = ExpectedAfterPack(pattern);
  EXPECT_EQ(PackMessages(file), pattern.size() - expected.size());
  EXPECT_EQ(Contents(path), expected);
}

TEST(PackRecords, AStopAtAnyPointLosesNoUnreadRecord) {
  // The pack is stopped (as by a killed program) at a number of points; each
  // time the file must still hold every unread record once, in order, and
  // a later pack must finish the job exactly.
  const std::string pattern = MixedPattern(5200, 11);
  const auto expected = ExpectedAfterPack(pattern);
  for (uint64_t stop_after : {1u, 2561u, 3000u, 5500u, 7000u, 9000u}) {
    TempDir dir;
    const std::string path = dir / "BankMsg.Dat";
    WritePattern(path, pattern);
    host::RecordFile file = OpenOrCreateMessageFile(path);
    uint64_t calls = 0;
    RecordTest stopping = [&](std::span<const uint8_t> record) {
      if (++calls == stop_after) throw host::ProgramExit(1);
      return MessageIsRead(record);
    };
    try {
      PackRecords(file, stopping);
    } catch (const host::ProgramExit&) {
    }
    std::vector<std::string> unread;
    for (const std::string& r : Contents(path))
      if (r.back() == '0') unread.push_back(r);
    EXPECT_EQ(unread, expected) << "stopped after " << stop_after;
    PackMessages(file);
    EXPECT_EQ(Contents(path), expected) << "stopped after " << stop_after;
  }
}

// A pack stopped after it committed its copy of the kept records (1 and 3
// of the four it was made from): whoever next takes the file's lock, a
// reader's shared one included, finishes it before reading a record. A
// copy not yet laid over ('C') is laid over again and the file cut to it;
// a record appended after the commit (by a program that did not finish the
// copy first) is taken into it. One laid over ('D') is only removed, and a
// temporary copy never committed goes without a trace. A copy of the
// earlier layout is finished the same way; a damaged one is removed unused.
TEST(PackRecords, ACopyLeftByAStopIsFinishedByTheNextLockHolder) {
  auto record = [](int number, bool read) {
    MessageRecord m = NewMessage(std::to_string(number), "", "", "Joe", "Ann");
    m.ReadFlag = read ? 1 : 0;
    auto b = m.Encode();
    return std::vector<uint8_t>(b.begin(), b.end());
  };
  auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // "TOLVCPY", the state, made from 4, 2 kept, records of 370 bytes.
  auto header = [&join](uint8_t state) {
    return join({testing_support::Hex("54 4f 4c 56 43 50 59"), {state},
                 testing_support::Hex("04 00 00 00 00 00 00 00  02 00 00 00 00 00 00 00  72 01 00 00 00 00 00 00")});
  };
  // The earlier layout: "TOLVPAK", the state, made from 4.
  auto earlier = [&join](uint8_t state) {
    return join({testing_support::Hex("54 4f 4c 56 50 41 4b"), {state}, testing_support::Hex("04 00 00 00 00 00 00 00")});
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> copy_header;
    std::vector<uint8_t> file;
    std::vector<std::string> left;
  } cases[] = {
      // Stopped in the middle of laying it over: record 3 written at place 1,
      // place 3 still holds it.
      {"committed, half laid over", header('C'),
       join({record(1, false), record(3, false), record(2, true), record(3, false)}), {"1:0", "3:0"}},
      {"committed, not laid over", header('C'),
       join({record(0, true), record(1, false), record(2, true), record(3, false)}), {"1:0", "3:0"}},
      {"committed, record 4 appended since", header('C'),
       join({record(1, false), record(3, false), record(2, true), record(3, false), record(4, false)}),
       {"1:0", "3:0", "4:0"}},
      {"committed, laid over and cut", header('C'), join({record(1, false), record(3, false)}), {"1:0", "3:0"}},
      {"laid over, stopped before removal", header('D'), join({record(1, false), record(3, false)}), {"1:0", "3:0"}},
      {"earlier layout, half copied over", earlier('C'),
       join({record(1, false), record(3, false), record(2, true), record(3, false)}), {"1:0", "3:0"}},
      // Damaged copies are not whole: removed unused, the file as it is.
      {"damaged: more records counted than it holds",
       join({testing_support::Hex("54 4f 4c 56 43 50 59 43  04 00 00 00 00 00 00 00  03 00 00 00 00 00 00 00"),
             testing_support::Hex("72 01 00 00 00 00 00 00")}),
       join({record(1, false), record(0, true), record(3, false)}), {"1:0", "0:1", "3:0"}},
      {"damaged: another record size",
       join({testing_support::Hex("54 4f 4c 56 43 50 59 43  04 00 00 00 00 00 00 00  02 00 00 00 00 00 00 00"),
             testing_support::Hex("a6 02 00 00 00 00 00 00")}),
       join({record(1, false), record(0, true), record(3, false)}), {"1:0", "0:1", "3:0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "BankMsg.Dat";
    WriteBytes(path, c.file);
    WriteBytes(path + ".pack", join({c.copy_header, record(1, false), record(3, false)}));
    WriteBytes(path + ".pack~", {0x54, 0x4F});
    host::RecordFile file = OpenOrCreateMessageFile(path);
    // A reader's walk: the first record it sees is the packed file's.
    UnreadMessages unread(file, "Ann");
    auto first = unread.Next();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->message.MessageLines[0].str(), "1");
    EXPECT_EQ(Contents(path), c.left);
    EXPECT_FALSE(std::filesystem::exists(path + ".pack"));
    EXPECT_FALSE(std::filesystem::exists(path + ".pack~"));
  }
}

TEST(PackRecords, WorksForOtherRecordSizesAndRules) {
  // 678-byte records whose last four bytes are -1 once done.
  TempDir dir;
  const std::string path = dir / "Farlink.Dat";
  std::vector<uint8_t> bytes;
  const int32_t ids[] = {7, -1, -1, 9, 11, -1};
  for (size_t i = 0; i < 6; ++i) {
    std::vector<uint8_t> rec(678, static_cast<uint8_t>(i));
    uint32_t id = static_cast<uint32_t>(ids[i]);
    for (size_t k = 0; k < 4; ++k) rec[674 + k] = static_cast<uint8_t>(id >> (8 * k));
    bytes.insert(bytes.end(), rec.begin(), rec.end());
  }
  WriteBytes(path, bytes);
  host::RecordFile file = host::RecordFile::Open(path, 678, host::Access::ReadWrite);
  auto acknowledged = [](std::span<const uint8_t> r) {
    return r[674] == 0xFF && r[675] == 0xFF && r[676] == 0xFF && r[677] == 0xFF;
  };
  EXPECT_EQ(PackRecords(file, acknowledged), 3u);
  std::vector<uint8_t> after = ReadBytes(path);
  ASSERT_EQ(after.size(), 3 * 678u);
  EXPECT_EQ(after[0], 0);
  EXPECT_EQ(after[678], 3);
  EXPECT_EQ(after[2 * 678], 4);
  EXPECT_EQ(after[2 * 678 + 674], 11);
}

// BlockedOnLock: true once the thread tid sits in a blocking lock request
// (fcntl F_OFD_SETLKW), as the kernel shows in /proc; false when it has not
// got there within timeout_ms.
bool BlockedOnLock(pid_t tid, int timeout_ms) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path);
    long number = -1;
    std::string fd, command;
    if (in >> number >> fd >> command && number == SYS_fcntl && std::stol(command, nullptr, 16) == F_OFD_SETLKW)
      return true;
    std::this_thread::yield();
  }
  return false;
}

TEST(UnreadMessages, AWalkWaitsForAPackOnAnotherNodeAndSeesItsResult) {
  // A walk reads the file's end and the records up to it under a shared
  // lock, so a pack can never cut the file in between (a read past the end).
  TempDir dir;
  const std::string path = dir / "BankMsg.Dat";
  WritePattern(path, "RRUU");
  host::RecordFile maintenance = OpenOrCreateMessageFile(path);
  host::RecordFile door = OpenOrCreateMessageFile(path);
  std::atomic<bool> walked{false};
  std::atomic<pid_t> walker_tid{0};
  std::vector<std::string> seen;
  std::thread walker;
  {
    host::FileLock packing(maintenance.file());
    walker = std::thread([&] {
      walker_tid = static_cast<pid_t>(syscall(SYS_gettid));
      UnreadMessages walk(door, "Ann");
      while (auto m = walk.Next()) seen.push_back(m->message.MessageLines[0].str());
      walked = true;
    });
    while (walker_tid == 0) std::this_thread::yield();
    // The walk is known to be waiting for the pack's lock, not merely slow.
    EXPECT_TRUE(BlockedOnLock(walker_tid, 10000)) << "the walk did not wait for the pack";
    EXPECT_FALSE(walked);
    EXPECT_EQ(PackMessages(maintenance), 2u);  // nested in the held lock
  }
  walker.join();
  EXPECT_TRUE(walked);
  EXPECT_EQ(seen, (std::vector<std::string>{"2", "3"}));
}

}  // namespace
}  // namespace records
