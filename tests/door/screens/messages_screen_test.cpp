// Messages between users with a scripted caller: the waiting messages at
// start-up (which are shown, in what order, what is marked read) and the
// message writer of key M.

#include "door/screens/messages_screen.h"

#include "between_callers_fixture.h"
#include "host/path.h"
#include "records/message_file.h"

namespace door::between_callers_test {
namespace {

using MessagesScreenTest = BetweenCallersTest;

// FiveMessages: three unread for Ann Smith (one addressed in small
// letters), one for somebody else, and one of Ann's that she has read.
void WriteFiveMessages(const std::string& path) {
  records::PostMessage(path, "Hello Ann", "", "See you", "Bob Brown", "Ann Smith");
  records::PostMessage(path, "Not yours", "", "", "Carl Smith", "Dan Other");
  records::PostMessage(path, "Bob Brown Transferred 025 minutes to your account", "", "", "Tolvane Computer",
                       "ANN SMITH");
  records::PostMessage(path, "Old news", "", "", "Carl Smith", "Ann Smith");
  records::PostMessage(path, "Third", "and last", "", "Carl Smith", "ann smith");
  std::vector<uint8_t> b = testing_support::ReadBytes(path);
  b.at(3 * 370 + 81) = 1;  // "Old news" was read on an earlier call
  testing_support::WriteBytes(path, b);
}

TEST_F(MessagesScreenTest, FirstWaitingMessageOnItsScreen) {
  WriteFiveMessages(MessagePath());
  // The line drops at the first message's key wait: it stays unread.
  EXPECT_FALSE(Run(ShowWaitingMessages));
  const std::string rule(79, '\xC4');
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), rule);
  EXPECT_EQ(Row(3), " You Find These Messages Carved In The Vey ...");
  EXPECT_EQ(Row(4), rule);
  EXPECT_EQ(Row(5), "");
  EXPECT_EQ(Row(6), rule);
  EXPECT_EQ(Row(7), " Bob Brown Sent You This Message ...");
  EXPECT_EQ(Foreground(7, 2), 11);  // the sender in ColorMenuOptionText
  EXPECT_EQ(Row(8), rule);
  EXPECT_EQ(Row(9), " Hello Ann");  // the empty second line is not shown
  EXPECT_EQ(Row(10), " See you");
  EXPECT_EQ(Row(11), rule);
  EXPECT_EQ(Row(12), " Press A Key ...");
  std::vector<Message> m = MessagesOnFile();
  ASSERT_EQ(m.size(), 5u);
  for (const Message& message : m) EXPECT_EQ(message.read_flag, message.line1 == "Old news" ? 1 : 0);
}

TEST_F(MessagesScreenTest, AllOfHisUnreadMessagesOldestFirstEachMarkedRead) {
  WriteFiveMessages(MessagePath());
  caller.Type("x").Type("y").Type("z");
  ASSERT_TRUE(Run(ShowWaitingMessages));
  EXPECT_TRUE(caller.script_done());
  const int first = FirstShown(" Hello Ann");
  const int second = FirstShown(" Bob Brown Transferred 025 minutes to your account");
  const int third = FirstShown(" Third");
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_GE(third, 0);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_EQ(FirstShown("Not yours"), -1);
  EXPECT_EQ(FirstShown("Old news"), -1);
  EXPECT_EQ(FirstShown("No Carvings"), -1);
  // The last message is still on the screen: both its lines, then the wait.
  EXPECT_TRUE(Screen().Find(" Carl Smith Sent You This Message ..."));
  EXPECT_TRUE(Screen().Find(" Third"));
  EXPECT_TRUE(Screen().Find(" and last"));
  // All five records stay until the maintenance; only his three are marked.
  std::vector<uint8_t> flags;
  for (const Message& message : MessagesOnFile()) flags.push_back(message.read_flag);
  EXPECT_EQ(flags, (std::vector<uint8_t>{1, 0, 1, 1, 1}));
}

TEST_F(MessagesScreenTest, NothingAtAllWithoutMessagesAndNoCarvingsWithOthersOnly) {
  struct Case {
    const char* what;
    bool file;
    bool others;  // one message, for somebody else
  } cases[] = {{"no file", false, false}, {"an empty file", true, false}, {"others' messages", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshBoard b;
    if (c.file) testing_support::WriteBytes(b.MessagePath(), {});
    if (c.others) records::PostMessage(b.MessagePath(), "Not yours", "", "", "Carl Smith", "Dan Other");
    b.caller.Type("x");
    ASSERT_TRUE(b.Run(ShowWaitingMessages));
    if (!c.others) {
      EXPECT_EQ(b.caller.output(), "");
      EXPECT_FALSE(b.caller.script_done());  // no key was waited for
      EXPECT_EQ(host::FileExists(b.MessagePath()), c.file);
      continue;
    }
    EXPECT_EQ(b.Row(6), " Sorry, No Carvings To See Today ..");
    EXPECT_EQ(b.Row(7), std::string(79, '\xC4'));
    EXPECT_EQ(b.Row(8), " Press A Key To Continue ...");
    EXPECT_TRUE(b.caller.script_done());
    EXPECT_EQ(b.MessagesOnFile().at(0).read_flag, 0);
  }
}

TEST_F(MessagesScreenTest, WritingAMessage) {
  OpenFiles({Account(kCaller, 0, 0), Account("Bob Brown", 0, 0), Account("Carl Smith", 0, 0)});
  // "smith" offers Ann Smith first: Y to oneself gets the reply and the walk
  // goes on to Carl Smith.
  caller.Type("smith\r").Type("y").Type("x").Type("y");
  caller.Type("Line one\r").Type("\r").Type(std::string(76, 'w') + "\r");
  ASSERT_TRUE(Run(MessageScreen));
  EXPECT_GE(FirstShown(" What? Talking to yourself? I don't think so. Press a key .."), 0);
  EXPECT_EQ(Row(5).substr(16, 14), "  Post Message");
  EXPECT_EQ(Row(7), " You are about to post a message to another Tolvane User. This message");
  EXPECT_EQ(Row(8), " can be a total length of three lines. The user will recieve this");
  EXPECT_EQ(Row(9), " message next time that the bank is run by them.");
  EXPECT_EQ(Row(11), " 1) Line one");
  EXPECT_EQ(Row(12), " 2)");
  EXPECT_EQ(Row(13), " 3) " + std::string(75, 'w'));
  std::vector<Message> m = MessagesOnFile();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].recipient_hash, kCarlSmithHash);
  EXPECT_EQ(m[0].sender, "Ann Smith");
  EXPECT_EQ(m[0].read_flag, 0);
  EXPECT_EQ(m[0].line1, "Line one");
  EXPECT_EQ(m[0].line2, "");
  EXPECT_EQ(m[0].line3, std::string(75, 'w'));
}

TEST_F(MessagesScreenTest, OfferAndTheTalkingToYourselfReply) {
  struct Case {
    const char* keys;
    const char* row11;
  } cases[] = {
      {"bob\r", " Match Found: Bob Brown. Send A Message? (Y/N/Q):"},
      {"ANN\ry", " What? Talking to yourself? I don't think so. Press a key .."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    FreshBoard b;
    b.OpenFiles({Account(kCaller, 0, 0), Account("Bob Brown", 0, 0)});
    b.caller.Type(c.keys);
    EXPECT_FALSE(b.Run(MessageScreen));
    EXPECT_EQ(b.Row(11), c.row11);
  }
}

TEST_F(MessagesScreenTest, NoRecipientWritesNothing) {
  struct Case {
    const char* keys;
  } cases[] = {{"\r"}, {"zzz\r"}, {"b\rn"}, {"b\rq"}, {"ann\ryx"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    FreshBoard b;
    b.OpenFiles({Account(kCaller, 0, 0), Account("Bob Brown", 0, 0)});
    b.caller.Type(c.keys).Type("x");
    ASSERT_TRUE(b.Run(MessageScreen));
    EXPECT_TRUE(b.caller.script_done());
    EXPECT_EQ(b.Row(11), " Sorry, that user can't be found .. Press a key:");
    EXPECT_FALSE(host::FileExists(b.MessagePath()));
  }
}

}  // namespace
}  // namespace door::between_callers_test
