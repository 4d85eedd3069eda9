// Minutes pass at every input field: the real door under a clock running
// sixty times fast (one real second is a clock minute). A caller goes to
// one input field and sits silent there. With a long session he leaves it
// empty after several clock minutes and quits: the session must have been
// charged every minute that passed, the silence included, and no more than
// the whole run took (the BBS finds that in EXITINFO.BBS). With a short
// session the minutes run out while he sits there, and the door ends by
// itself.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bank_business_fixture.h"
#include "door_start.h"
#include "support/fake_clock.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace elapsed_minutes_e2e {
namespace {

using bank_business_e2e::AccountBytes;
using bank_business_e2e::ConfigurationBytes;
using bank_business_e2e::LimitsBytes;
using bank_business_e2e::U16;
using testing_support::PtyOptions;
using testing_support::PtyProcess;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::VtermScreen;
using testing_support::WriteBytes;
using testing_support::WriteText;

using testing_support::kFakeTimeLibrary;
constexpr uint16_t kSessionMinutes = 600;
// The silence at the field, in real seconds: as many clock minutes.
constexpr int kSilentSeconds = 6;

struct Step {
  const char* keys;
  const char* text;  // what the keys bring on the screen
};

struct Field {
  const char* name;
  std::vector<Step> to_field;  // from the main menu; the last text is the field's prompt
  std::vector<Step> away;      // from the empty field back to the main menu
};

const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = {
      {"deposit_amount", {{"d", "Kbytes : "}, {"t", "Available"}}, {{"\r", "Make A Transaction"}}},
      {"withdrawal_amount", {{"w", "Kbytes : "}, {"t", "Available"}}, {{"\r", "Make A Transaction"}}},
      {"purchase_amount", {{"b", "(T/K/Q):"}, {"t", "Buy how much Time?"}}, {{"\r", "Make A Transaction"}}},
      {"transfer_name",
       {{"t", "(A/B):"}, {"a", "Enter Name Of Receiving User :"}},
       {{"\r", "Press Enter To Exit"}, {"\r", "Make A Transaction"}}},
      {"transfer_amount",
       {{"t", "(A/B):"},
        {"a", "Enter Name Of Receiving User :"},
        {"bob\r", "Match Found: Bob Brown (Y/N/Q) ?"},
        {"y", "Transfer (T)ime or (K)bytes? (Q to Quit):"},
        {"t", "How much Time to transfer"}},
       {{"\r", "Make A Transaction"}}},
      {"interbbs_name",
       {{"t", "(A/B):"}, {"b", "Transfer To: "}, {"y", "Enter EXACT username to transfer to:"}},
       {{"\r", "(T/K):"}, {"t", "How much Time to transfer"}, {"\r", "Make A Transaction"}}},
      {"interbbs_amount",
       {{"t", "(A/B):"},
        {"b", "Transfer To: "},
        {"y", "Enter EXACT username to transfer to:"},
        {"joe\r", "(T/K):"},
        {"t", "How much Time to transfer"}},
       {{"\r", "Make A Transaction"}}},
      {"message_name",
       {{"m", "Enter UserName To Write To:"}},
       {{"\r", "Press a key:"}, {"x", "Make A Transaction"}}},
      {"message_line",
       {{"m", "Enter UserName To Write To:"}, {"bob brown\r", "Send A Message? (Y/N/Q):"}, {"y", " 1)"}},
       {{"\r", " 2)"}, {"\r", " 3)"}, {"\r", "Make A Transaction"}}},
      {"robbery_victim",
       {{"r", "Rob a (U)ser or rob the (B)ank?"}, {"u", "Enter name of user to rob"}},
       {{"\r", "Press a key ..."}, {"x", "Rob a (U)ser or rob the (B)ank?"}, {"q", "Make A Transaction"}}},
  };
  return fields;
}

// Board: a home with Ann Smith (the caller) and Bob Brown, a network list
// for the interBBS transfer, and the drop files of a session of the given
// minutes.
struct Board {
  TempDir dir;
  std::string home = dir.path() + "/";
  std::string drop = home + "node1/";

  explicit Board(uint16_t session_minutes) {
    EXPECT_EQ(system(("mkdir -p '" + drop + "' '" + home + "inbound' '" + home + "netmail'").c_str()), 0);
    WriteBytes(home + "Tolvane.Cfg", ConfigurationBytes("01-05-2026", 0, 0));
    WriteBytes(home + "Limits.Cfg", LimitsBytes({{10, 5000, 5000, 1000, 1000, 1000, 1000, 10}}));
    WriteBytes(home + "Tolvane.Dat", AccountBytes({{"Ann Smith", 500, 500, 10, 0}, {"Bob Brown", 500, 500, 10, 0}}));
    WriteText(home + "Farlink.Cfg", home + "inbound\r\n" + home +
                                        "netmail\r\nTolvane network\r\n1\r\nTest Board\r\n2:250/10\r\n-\r\n"
                                        "2\r\nBeta BBS\r\n2:250/20\r\n-\r\n");
    EXPECT_TRUE(door_e2e::WriteDropFiles(drop, {"--name", "Ann Smith", "--security", "10", "--port", "1",
                                                "--minutes", std::to_string(session_minutes)}));
  }

  std::unique_ptr<PtyProcess> Door() const {
    PtyOptions options = door_e2e::DoorOptions(home, drop);
    options.env = {{"TOLVN", home},
                   {"ASAN_OPTIONS", testing_support::AsanOptionsWithPreload()},
                   {"LD_PRELOAD", kFakeTimeLibrary},
                   {"FAKETIME", "@2026-01-05 10:00:00 x60"}};
    return std::make_unique<PtyProcess>(options);
  }

  // ExitTimeLeft and ExitMinutesUsed as the door wrote them back.
  std::pair<uint16_t, int16_t> ExitMinutes() const {
    const std::vector<uint8_t> exit_info = ReadBytes(door_e2e::DropFilePath(drop, "EXITINFO.BBS"));
    EXPECT_GE(exit_info.size(), 2363u);
    if (exit_info.size() < 2363) return {0, 0};
    return {U16(exit_info, 1293), static_cast<int16_t>(U16(exit_info, 721))};
  }
};

class ElapsedMinutes : public ::testing::TestWithParam<size_t> {};

// The silence costs every minute of it, and nothing is lost or invented:
// at most what the whole run took.
TEST_P(ElapsedMinutes, TheFieldIsChargedEveryMinuteThatPassed) {
  const Field& field = Fields()[GetParam()];
  Board board(kSessionMinutes);
  const auto started = std::chrono::steady_clock::now();
  auto door = board.Door();
  VtermScreen screen;
  ASSERT_TRUE(door_e2e::AtMainMenu(*door, screen));
  for (const Step& step : field.to_field) STEP(*door, screen, step.keys, step.text);
  door->ReadFor(kSilentSeconds * 1000);
  for (const Step& step : field.away) STEP(*door, screen, step.keys, step.text);
  ASSERT_TRUE(door->Write("q"));
  auto status = door->WaitForExit(door_e2e::kWait);
  const double real_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(status && status->exited) << screen.Dump() << door->ErrorOutput();
  EXPECT_EQ(status->code, 0);

  const auto [time_left, minutes_used] = board.ExitMinutes();
  const int charged = kSessionMinutes - time_left;
  // The first tick's minute and at least the silence; at most a minute
  // for each real second of the whole run, and the first tick's.
  EXPECT_GE(charged, 1 + kSilentSeconds) << field.name;
  EXPECT_LE(charged, 2 + static_cast<int>(real_seconds)) << field.name << ", " << real_seconds << " s";
  EXPECT_EQ(minutes_used, charged);
}

// A caller parked at the field does not keep his allowance: the minutes
// run out while he sits there, and the door ends by itself with "Time
// Expired.", the session's minutes all charged.
TEST_P(ElapsedMinutes, ASessionRunsOutWhileTheCallerSitsAtTheField) {
  const Field& field = Fields()[GetParam()];
  constexpr uint16_t kShortSession = 8;
  Board board(kShortSession);
  auto door = board.Door();
  VtermScreen screen;
  ASSERT_TRUE(door_e2e::AtMainMenu(*door, screen));
  for (const Step& step : field.to_field) STEP(*door, screen, step.keys, step.text);
  const size_t mark = door->Output().size();
  ASSERT_TRUE(door->WaitForOutputSince(mark, "Time Expired.", 3 * kShortSession * 1000)) << screen.Dump();
  auto status = door->WaitForExit(door_e2e::kWait);
  ASSERT_TRUE(status && status->exited) << door->ErrorOutput();
  EXPECT_EQ(status->code, 0);
  const auto [time_left, minutes_used] = board.ExitMinutes();
  EXPECT_EQ(time_left, 0);
  EXPECT_EQ(minutes_used, kShortSession);
}

INSTANTIATE_TEST_SUITE_P(EachInputField, ElapsedMinutes, ::testing::Range<size_t>(0, Fields().size()),
                         [](const ::testing::TestParamInfo<size_t>& p) { return std::string(Fields()[p.param].name); });

}  // namespace
}  // namespace elapsed_minutes_e2e
