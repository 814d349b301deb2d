// What enabling the timer or changing its interval means, the same on every system; each
// system's file arms its own timer object.
#include "platform/service/timer.h"

namespace vantrel::platform {

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Arm();
}

void Timer::SetInterval(std::chrono::milliseconds interval) {
  if (interval == interval_) return;
  interval_ = interval;
  Arm();
}

}  // namespace vantrel::platform
