#pragma once

#include <chrono>
#include <functional>

#include "platform/unique_fd.h"

namespace vantrel::platform {

// A periodic timer in the manner of a window-system timer: enabling it, or changing the
// interval of an enabled timer, starts a new period from now; ticks that fall due while the
// owner is busy are not made up. The service host delivers its ticks to OnTimer.
class Timer {
 public:
  explicit Timer(std::chrono::milliseconds interval, bool enabled = true);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  std::chrono::milliseconds Interval() const { return interval_; }
  // Setting the interval it already has changes nothing.
  void SetInterval(std::chrono::milliseconds interval);

  std::function<void()> OnTimer;

  // For the service host: the descriptor that becomes readable when a tick is due, and the
  // call that takes the due tick (false when none is due).
  int Fd() const { return fd_.Get(); }
  bool TakeTick();

 private:
  void Arm();

  UniqueFd fd_;
  std::chrono::milliseconds interval_;
  bool enabled_;
};

}  // namespace vantrel::platform
