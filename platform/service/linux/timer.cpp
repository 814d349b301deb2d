#include "platform/service/timer.h"

#include <sys/timerfd.h>

#include <cerrno>
#include <system_error>

#include "platform/system/linux/unique_fd.h"

namespace vantrel::platform {

struct Timer::Native {
  UniqueFd fd;
};

Timer::Timer(std::chrono::milliseconds interval, bool enabled)
    : native_(std::make_unique<Native>()), interval_(interval), enabled_(enabled) {
  native_->fd.Reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (!native_->fd.Valid()) {
    throw std::system_error(errno, std::generic_category(), "timerfd_create");
  }
  Arm();
}

Timer::~Timer() = default;

void Timer::Arm() {
  itimerspec spec{};
  if (enabled_ && interval_.count() > 0) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(interval_);
    spec.it_interval.tv_sec = seconds.count();
    spec.it_interval.tv_nsec = std::chrono::nanoseconds(interval_ - seconds).count();
    spec.it_value = spec.it_interval;
  }
  ::timerfd_settime(native_->fd.Get(), 0, &spec, nullptr);
}

std::intptr_t Timer::WaitObject() const { return native_->fd.Get(); }

bool Timer::TakeTick() {
  std::uint64_t expirations = 0;
  return ::read(native_->fd.Get(), &expirations, sizeof expirations) == sizeof expirations &&
         expirations > 0;
}

}  // namespace vantrel::platform
