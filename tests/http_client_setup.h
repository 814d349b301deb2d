#pragma once

// What both HTTP client test files share.
#include <atomic>
#include <chrono>
#include <string>

#include "platform/http/http_client.h"
#include "service/http_request.h"
#include "tests/support/http_server.h"

namespace vantrel::platform {

// Bounds for the waits in the tests; far above the time-outs they check, far below what a
// missing time-out would cost (the read time-out of 10 s).
inline constexpr std::chrono::seconds kWellWithinReadTimeout{5};

inline std::string Port(const test::HttpServer& server) { return std::to_string(server.Port()); }

// A stop request a test can make.
class TestStop : public StopRequest {
 public:
  bool Requested() const override { return requested_; }
  std::atomic<bool> requested_{false};
};

}  // namespace vantrel::platform
