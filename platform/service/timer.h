#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace vantrel::platform {

// A periodic timer in the manner of a window-system timer: enabling it, or changing the
// interval of an enabled timer, starts a new period from now; ticks that fall due while the
// owner is busy are not made up. The service host delivers its ticks to OnTimer.
class Timer {
 public:
  explicit Timer(std::chrono::milliseconds interval, bool enabled = true);
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer();

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  std::chrono::milliseconds Interval() const { return interval_; }
  // Setting the interval it already has changes nothing.
  void SetInterval(std::chrono::milliseconds interval);

  std::function<void()> OnTimer;

  // For the service host: the system object that is ready when a tick is due (a descriptor
  // on Linux, a waitable timer's handle on Windows), and the call that takes the due tick
  // (false when none is due).
  std::intptr_t WaitObject() const;
  bool TakeTick();

 private:
  struct Native;

  void Arm();

  std::unique_ptr<Native> native_;
  std::chrono::milliseconds interval_;
  bool enabled_;
};

}  // namespace vantrel::platform
