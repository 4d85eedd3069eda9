/*
 * Plays a queue of scripted events to the layer through a Link and records what the layer sends
 * back. The builder calls append events, and each Wait handles at most the one at the front. The
 * link holds only a reference to its ScriptedCaller, so the captured output can still be read
 * after the link is destroyed.
 */
#include "doorkit/scripted_caller.h"

#include <algorithm>

namespace doorkit {

// ScriptedLink: the Link a DoorIo talks to; everything lives in the caller.
class ScriptedLink final : public Link {
 public:
  explicit ScriptedLink(ScriptedCaller& caller) : caller_(caller) {}
  // The callback came from the layer using this link, so it is dropped here and a later output()
  // cannot call into it.
  ~ScriptedLink() override { caller_.flush_held_output_ = nullptr; }

  bool SendToCaller(std::string_view bytes) override {
    if (caller_.gone_) return false;
    caller_.output_.append(bytes);
    ++caller_.sends_;
    return true;
  }
  bool HasLocalTerminal() const override { return caller_.local_terminal_; }
  void DrawLocal(std::string_view bytes) override { caller_.local_output_.append(bytes); }
  Arrivals Wait(int timeout_ms) override { return caller_.Wait(timeout_ms); }
  bool Carrier() override {
    // A hang-up at the head of the script is seen by the carrier check.
    if (!caller_.events_.empty() && caller_.events_.front().kind == ScriptedCaller::Kind::HangUp) {
      caller_.gone_ = true;
    }
    return caller_.Carrier();
  }
  void DiscardOutput() override { ++caller_.discarded_outputs_; }
  void DiscardInput() override { ++caller_.discarded_inputs_; }
  void Suspend() override { ++caller_.suspends_; }
  void Resume() override {}
  void WatchOutput(std::function<void()> flush) override { caller_.flush_held_output_ = std::move(flush); }

 private:
  ScriptedCaller& caller_;
};

const std::string& ScriptedCaller::output() const {
  // The flush can reach SendToCaller and append to output_ even though this method is const, so it
  // has to run before the reference is returned.
  if (flush_held_output_) flush_held_output_();
  return output_;
}

const std::string& ScriptedCaller::local_output() const {
  if (flush_held_output_) flush_held_output_();
  return local_output_;
}

ScriptedCaller& ScriptedCaller::Type(std::string_view bytes) {
  events_.push_back(Event{Kind::Caller, std::string(bytes), 0, {}});
  return *this;
}

ScriptedCaller& ScriptedCaller::TypeLocal(std::string_view bytes) {
  events_.push_back(Event{Kind::Local, std::string(bytes), 0, {}});
  return *this;
}

ScriptedCaller& ScriptedCaller::Idle(uint64_t milliseconds) {
  events_.push_back(Event{Kind::Idle, {}, milliseconds, {}});
  return *this;
}

ScriptedCaller& ScriptedCaller::HangUp() {
  events_.push_back(Event{Kind::HangUp, {}, 0, {}});
  return *this;
}

ScriptedCaller& ScriptedCaller::Meanwhile(std::function<void()> action) {
  events_.push_back(Event{Kind::Action, {}, 0, std::move(action)});
  return *this;
}

LinkOpener ScriptedCaller::Opener() {
  return [this](const StartParameters& parameters) -> std::unique_ptr<Link> {
    started_with_ = parameters;
    // Wait needs this to decide whether typed bytes arrive as caller or local input.
    local_session_ = parameters.port == 0;
    return std::make_unique<ScriptedLink>(*this);
  };
}

Arrivals ScriptedCaller::Wait(int timeout_ms) {
  Arrivals arrivals;
  if (gone_ || events_.empty()) {
    // A script that has run out hangs up, so no test can wait for ever.
    gone_ = true;
    arrivals.caller_gone = true;
    return arrivals;
  }
  Event& event = events_.front();
  switch (event.kind) {
    // The bytes of one event arrive together in a single wait, whatever the timeout, and the clock
    // does not move.
    case Kind::Caller:
      // In a local session the keyboard is the caller's side.
      (local_session_ ? arrivals.local : arrivals.caller) = event.bytes;
      events_.pop_front();
      break;
    case Kind::Local:
      arrivals.local = event.bytes;
      events_.pop_front();
      break;
    case Kind::Idle: {
      // Idle(1000) met by Wait(250) advances the clock 250 ms and leaves 750 for the next wait. A
      // negative timeout uses up the whole event, and a timeout of 0 leaves it as it was.
      const uint64_t step =
          timeout_ms < 0 ? event.milliseconds : std::min<uint64_t>(event.milliseconds, static_cast<uint64_t>(timeout_ms));
      clock_.AdvanceMs(step);
      event.milliseconds -= step;
      if (event.milliseconds == 0) events_.pop_front();
      break;
    }
    case Kind::HangUp:
      // The event stays queued, so script_done() remains false after a hang-up. Later waits stop
      // at the gone_ test above.
      gone_ = true;
      arrivals.caller_gone = true;
      break;
    case Kind::Action: {
      // The action is moved out and its event removed before the call, because the pop ends the
      // life of `event`. An action that adds events or asks script_done() then sees the queue
      // without itself.
      std::function<void()> action = std::move(event.action);
      events_.pop_front();
      action();
      break;
    }
  }
  return arrivals;
}

}  // namespace doorkit
