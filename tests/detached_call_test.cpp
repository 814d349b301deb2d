#include "platform/system/detached_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;

TEST(DetachedCall, GivesTheResultOrLeavesABlockedCallBehind) {
  const auto slice = [] { return 10ms; };
  EXPECT_EQ(WaitForDetachedCall([] { return std::string("found"); }, slice), "found");

  // A call that blocks until released, as a stalled name lookup does; the waiter gives up
  // after three slices, as a stop ends the wait.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> finished;
  std::future<void> finished_seen = finished.get_future();
  int slices = 0;
  const auto until_stopped = [&slices] {
    if (++slices > 3) throw std::runtime_error("stopping");
    return 10ms;
  };
  EXPECT_THROW(WaitForDetachedCall(
                   [released, finished = std::move(finished)]() mutable {
                     released.wait();
                     finished.set_value();
                     return 1;
                   },
                   until_stopped),
               std::runtime_error);
  EXPECT_EQ(slices, 4);
  // The call left behind ends on its own once it can. The bound only guards against a hang:
  // a thread started under Wine on a busy machine has been seen to take over 5 s.
  release.set_value();
  EXPECT_EQ(finished_seen.wait_for(120s), std::future_status::ready);
}

}  // namespace
}  // namespace vantrel::platform
