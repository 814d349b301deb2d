#pragma once

#include <chrono>

namespace vantrel::platform {

// A request to stop the service, watched by the waits that can hold up a tick (the HTTP and
// SMTP clients). Contract: Requested() turns true as soon as the stop is asked for and stays
// true; asking never takes the request away, so the service host still handles it when the
// tick has ended. A waiter looks at it at least every kStopPollInterval and then abandons its
// exchange. The Linux host answers from its pending stop signals; a Windows host from an event.
class StopRequest {
 public:
  virtual ~StopRequest() = default;
  [[nodiscard]] virtual bool Requested() const = 0;
};

inline constexpr std::chrono::milliseconds kStopPollInterval{100};

}  // namespace vantrel::platform
