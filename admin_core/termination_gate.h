#pragma once

#include <functional>
#include <utility>

namespace vantrel {

// When a settings window may end the program. Saving and the mail test handle the window's
// events from inside, where Cancel and the close box stay live: a request made meanwhile
// waits until the outermost of them has returned, so that none is cut off halfway.
class TerminationGate {
 public:
  // `end` ends the program the toolkit's way; it runs for each request made while nothing
  // holds the gate, and once when the last hold ends after a request.
  explicit TerminationGate(std::function<void()> end) : end_(std::move(end)) {}

  void Request() {
    requested_ = true;
    if (holds_ == 0) end_();
  }
  bool Requested() const { return requested_; }
  bool Held() const { return holds_ > 0; }

  // Held for as long as a save or mail test runs.
  class Hold {
   public:
    explicit Hold(TerminationGate& gate) : gate_(gate) { ++gate_.holds_; }
    ~Hold() {
      if (--gate_.holds_ == 0 && gate_.requested_) gate_.end_();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    TerminationGate& gate_;
  };

 private:
  std::function<void()> end_;
  bool requested_ = false;
  int holds_ = 0;
};

}  // namespace vantrel
