#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace vantrel::platform {

// Runs `work` on a thread of its own and waits for its result in the slices `next_wait()`
// gives; `next_wait` ends the wait by throwing (a stop, an exhausted bound). A call that blocks
// inside the system with no way to bound it, such as a name lookup, is so left behind: its
// thread finishes on its own and drops the result. Without a thread to spare, `work` runs here.
template <typename Work, typename NextWait>
auto WaitForDetachedCall(Work work, const NextWait& next_wait) {
  using Result = decltype(work());
  struct Shared {
    explicit Shared(Work w) : work(std::move(w)) {}
    Work work;
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result> result;
  };
  const auto shared = std::make_shared<Shared>(std::move(work));
  try {
    std::thread([shared] {
      Result result = shared->work();
      const std::lock_guard lock(shared->mutex);
      shared->result = std::move(result);
      shared->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return shared->work();
  }
  for (;;) {
    const std::chrono::milliseconds wait = std::max(next_wait(), std::chrono::milliseconds{1});
    std::unique_lock lock(shared->mutex);
    if (shared->done.wait_for(lock, wait, [&] { return shared->result.has_value(); })) {
      return std::move(*shared->result);
    }
  }
}

}  // namespace vantrel::platform
