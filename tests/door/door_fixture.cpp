/*
 * Sets up a door's home directory on disk, runs the door in this process and reads back what the
 * run left there. WriteFiles turns the public configuration and limits members into files, so a
 * test changes those members first and calls Run afterwards. The reading methods open the files
 * afresh, so they show what was really stored.
 */
#include "door_fixture.h"

#include "door/startup.h"
#include "host/exit.h"
#include "records/configuration_file.h"
#include "records/limits_file.h"
#include "records/user_file.h"

namespace door_testing {

using testing_support::ReadBytes;
using testing_support::WriteBytes;
using testing_support::WriteText;

std::vector<uint8_t> ExitInfoBytes(const Caller& c, size_t size) {
  std::vector<uint8_t> b(size);
  // The step of 7 makes neighbouring bytes differ, and the pattern repeats only after 256 bytes:
  // byte 0 is 3, byte 1 is 10, byte 37 is 6 (262 cut to eight bits).
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
  auto u16 = [&](size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  // The last field set below fills bytes 1305 and 1306, so a shorter buffer goes back as pattern
  // alone instead of being written past its end.
  if (size < 1307) return b;
  u16(0, c.baud);
  b[241] = static_cast<uint8_t>(c.name.size());
  for (size_t i = 0; i < c.name.size(); ++i) b[242 + i] = static_cast<uint8_t>(c.name[i]);
  // Made unsigned so a negative count keeps its bits: -1 is stored as four bytes of 0xFF.
  uint32_t today = static_cast<uint32_t>(c.kbytes_today);
  for (size_t i = 0; i < 4; ++i) b[717 + i] = static_cast<uint8_t>(today >> (8 * i));
  u16(721, static_cast<uint16_t>(c.minutes_used));
  u16(1293, c.minutes_left);
  u16(1305, c.kbytes_left);
  return b;
}

std::string DorInfoText(const Caller& c) {
  std::string first = c.name.substr(0, c.name.find(' '));
  // Only the first blank splits the name: "Ann Mary Smith" gives "Ann" and "Mary Smith", and a
  // name of one word leaves the last name empty.
  std::string last = c.name.find(' ') == std::string::npos ? "" : c.name.substr(c.name.find(' ') + 1);
  return "Test Board\r\nSYSOP\r\n\r\nCOM" + std::to_string(c.port) + "\r\n" +
         (c.port ? "2400 BAUD,N,8,1" : "0 BAUD,N,8,1") + "\r\n0\r\n" + first + "\r\n" + last + "\r\n" + c.city +
         "\r\n1\r\n" + c.security + "\r\n999\r\n-1\r\n";
}

// The clock is declared before the caller in the class, so it is already built when the caller
// takes it.
DoorBoard::DoorBoard() : clock(host::DateTime{2026, 1, 5, 10, 0, 0}), caller(clock) {
  home_ = dir_.path() + "/";
  configuration = records::DefaultConfiguration(clock.Now());
  configuration.LogfilePath = home_ + "TOLVANE.LOG";
  limits[0] = LimitsFor(100, 1000, 5000);
  limits[1] = LimitsFor(10, 300, 900);
}

records::LimitsEntry LimitsFor(int32_t level, uint16_t max_time, uint16_t max_kbytes) {
  records::LimitsEntry e;
  e.SecurityLevel = level;
  e.MaxTimeBalance = max_time;
  e.MaxKbyteBalance = max_kbytes;
  e.MaxTimeDepositPerDay = 60;
  e.MaxKbyteDepositPerDay = 500;
  e.MaxTimeWithdrawalPerDay = 45;
  e.MaxKbyteWithdrawalPerDay = 400;
  e.BlockCost = 10;
  return e;
}

void DoorBoard::WriteFiles(const Caller& c) {
  records::CreateConfiguration(records::ConfigurationPath(home_), configuration);
  records::WriteLimitsTable(home_ + "Limits.Cfg", limits);
  WriteText(home_ + "DORINFO1.DEF", DorInfoText(c));
  WriteBytes(home_ + "EXITINFO.BBS", ExitInfoBytes(c));
}

// The first call creates the file and later ones append, so the index for AccountOnFile follows
// the order of the calls.
void DoorBoard::AddAccount(const records::UserAccount& account) {
  bool created = false;
  host::RecordFile f = host::RecordFile::OpenOrCreate(home_ + "Tolvane.Dat", records::UserAccount::kSize, &created);
  records::AppendAccount(f, account);
}

records::UserAccount DoorBoard::AccountOnFile(uint64_t index) const {
  host::RecordFile f = records::OpenUserFile(home_ + "Tolvane.Dat");
  return records::ReadAccount(f, index);
}

uint64_t DoorBoard::AccountCount() const {
  host::RecordFile f = records::OpenUserFile(home_ + "Tolvane.Dat");
  return f.Count();
}

int DoorBoard::Run(std::vector<std::string> parameters) {
  if (parameters.empty()) parameters = {"/D:" + home_};
  doorkit::DoorIo io(clock, caller.Opener());
  io.SetEarlyOutput([this](std::string_view text) { early_output.append(text); });
  door::Door door(io, clock, random_);
  if (after_tick) {
    auto tick = door.screen.minute_tick;
    // The original tick is copied first and called from the wrapper, so the door's own step still
    // happens before the test looks.
    door.screen.minute_tick = [&door, tick, this] {
      tick();
      after_tick(door);
    };
  }
  int code;
  try {
    code = door::RunDoor(door, parameters, home_);
  } catch (const host::ProgramExit& exit) {
    code = exit.code();
  }
  return code;
}

std::string DoorBoard::ExitInfoOnFile() const {
  auto b = ReadBytes(home_ + "EXITINFO.BBS");
  return std::string(b.begin(), b.end());
}

std::string DoorBoard::LogText() const { return testing_support::ReadText(home_ + "TOLVANE.LOG"); }

size_t Count(const std::string& bytes, const std::string& text) {
  size_t n = 0;
  // Moving on by one byte counts overlapping matches too: "aa" is found twice in "aaa".
  for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) ++n;
  return n;
}

}  // namespace door_testing
