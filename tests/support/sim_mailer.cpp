/*
 * Plays the mailer between boards on one machine, decoding stored messages with its own byte
 * offsets. AddBoard has to register sender and receiver before Poll, which visits boards in
 * address order and their messages in path order. A message whose destination is unknown or whose
 * file is absent is still returned, with delivered false, and stays unchanged on disk, so a later
 * Poll tries it again.
 */
#include "support/sim_mailer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testing_support {

namespace {

// Low byte first: bytes 10 01 give 0x0110. The index is unchecked, so Poll tests the message size
// before calling.
uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

std::string ZeroEnded(const std::vector<uint8_t>& b, size_t at, size_t size) {
  std::string s;
  for (size_t i = at; i < at + size && b[i] != 0; ++i) s += static_cast<char>(b[i]);
  return s;
}

bool IsMsgName(const std::string& name) {
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
  return ext == ".msg";
}

}  // namespace

void SimMailer::AddBoard(SimAddress address, std::string netmail_dir, std::string inbound_dir) {
  boards_[address] = Board{std::move(netmail_dir), std::move(inbound_dir)};
}

std::vector<CarriedFile> SimMailer::Poll() {
  namespace fs = std::filesystem;
  std::vector<CarriedFile> carried;
  for (auto& [from_address, board] : boards_) {
    std::vector<fs::path> messages;
    // Paths are gathered first because the loop below deletes messages, and directory order is
    // unspecified. The sort is textual: 10.msg comes before 2.msg.
    for (const auto& e : fs::directory_iterator(board.netmail))
      if (e.is_regular_file() && IsMsgName(e.path().filename().string())) messages.push_back(e.path());
    std::sort(messages.begin(), messages.end());
    for (const fs::path& path : messages) {
      std::ifstream in(path, std::ios::binary);
      std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
      in.close();
      // 190 header bytes plus at least one of text, which keeps the fixed offsets below in range.
      if (b.size() < 191) continue;
      uint16_t attributes = Word(b, 186);
      if (!(attributes & 0x0010) || (attributes & 0x0008)) continue;  // no attach, or already sent
      CarriedFile c;
      c.message = path.filename().string();
      c.subject = ZeroEnded(b, 72, 72);
      c.destination.net = Word(b, 174);
      c.destination.node = Word(b, 166);
      // The text: kludge lines ended by CR, the whole ended by a zero.
      std::string text(b.begin() + 190, b.end());
      text = text.substr(0, text.find('\0'));
      size_t start = 0;
      while (start < text.size()) {
        size_t end = text.find('\r', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // The literal is split because \x01F would be read as one hex escape.
        if (line.rfind("\x01" "FLAGS ", 0) == 0 && line.find("KFS") != std::string::npos) c.kill_file_sent = true;
        if (line.rfind("\x01" "INTL ", 0) == 0) {
          unsigned z = 0, n = 0, f = 0;
          // Skips the control byte and "INTL ", six characters. Only the zone is taken; without
          // this line it stays 0.
          if (std::sscanf(line.c_str() + 6, "%u:%u/%u", &z, &n, &f) == 3) c.destination.zone = static_cast<uint16_t>(z);
        }
      }
      auto to = boards_.find(c.destination);
      if (to != boards_.end() && fs::exists(c.subject)) {
        fs::path target = fs::path(to->second.inbound) / fs::path(c.subject).filename();
        fs::copy_file(c.subject, target, fs::copy_options::overwrite_existing);
        c.delivered = true;
        if (c.kill_file_sent) fs::remove(c.subject);
        if (attributes & 0x0080) {
          fs::remove(path);
        } else {
          // Makes the next Poll skip this message: 0x0110 becomes 0x0118, stored as 18 01.
          attributes |= 0x0008;
          b[186] = static_cast<uint8_t>(attributes);
          b[187] = static_cast<uint8_t>(attributes >> 8);
          std::ofstream out(path, std::ios::binary | std::ios::trunc);
          out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        }
      }
      carried.push_back(c);
    }
  }
  return carried;
}

}  // namespace testing_support
