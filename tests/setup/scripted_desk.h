#pragma once
// ScriptedDeskIo: setdesk's terminal in-process: keys from a script (DOS
// characters, extended keys as 0 and the code) and every screen shown
// kept. Running out of keys ends the run with ProgramExit(99).

#include <deque>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "host/exit.h"
#include "screen/text_screen.h"
#include "setup/kit.h"

namespace setup_test {

class ScriptedDeskIo : public setup::DeskIo {
 public:
  void Keys(std::string_view text) {
    for (char c : text) keys_.push_back(static_cast<uint8_t>(c));
  }
  void Key(setup::Key k) {
    if (k.extended) keys_.push_back(0);
    keys_.push_back(k.extended ? k.scan : k.code);
  }
  void Keys(std::initializer_list<setup::Key> keys) {
    for (auto k : keys) Key(k);
  }
  uint8_t ReadCharacter() override {
    if (keys_.empty()) throw host::ProgramExit(99);
    uint8_t c = keys_.front();
    keys_.pop_front();
    return c;
  }
  void Present(const screen::TextScreen& s) override { shown.push_back(s); }
  size_t keys_left() const { return keys_.size(); }

  std::vector<screen::TextScreen> shown;

 private:
  std::deque<uint8_t> keys_;
};

}  // namespace setup_test
