#include "platform/service/timer.h"

#include <windows.h>

#include <system_error>

#include "platform/system/win32/win32_text.h"

namespace vantrel::platform {

struct Timer::Native {
  UniqueHandle timer;
};

Timer::Timer(std::chrono::milliseconds interval, bool enabled)
    : native_(std::make_unique<Native>()), interval_(interval), enabled_(enabled) {
  // Auto-reset: the host's wait on the handle takes the tick it reports.
  native_->timer.reset(::CreateWaitableTimerW(nullptr, FALSE, nullptr));
  if (!Valid(native_->timer)) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "CreateWaitableTimer");
  }
  Arm();
}

Timer::~Timer() = default;

void Timer::Arm() {
  const HANDLE timer = native_->timer.get();
  if (enabled_ && interval_.count() > 0) {
    // Setting the timer also clears a tick that was due under the old period.
    LARGE_INTEGER due{};
    due.QuadPart = -static_cast<LONGLONG>(interval_.count()) * 10'000;  // 100 ns, relative
    ::SetWaitableTimer(timer, &due, static_cast<LONG>(interval_.count()), nullptr, nullptr, FALSE);
    return;
  }
  ::CancelWaitableTimer(timer);
  TakeTick();
}

std::intptr_t Timer::WaitObject() const {
  return reinterpret_cast<std::intptr_t>(native_->timer.get());
}

bool Timer::TakeTick() { return ::WaitForSingleObject(native_->timer.get(), 0) == WAIT_OBJECT_0; }

}  // namespace vantrel::platform
