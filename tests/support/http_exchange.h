#pragma once

// What the scripted HTTP server does on one connection, the same on every system; only the
// sockets (and TLS on Linux) differ, behind HttpConnection.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/http_server.h"

namespace vantrel::test {

class HttpConnection {
 public:
  virtual ~HttpConnection() = default;
  // Bytes read, 0 when the client closed, < 0 on error.
  virtual long Read(char* buffer, std::size_t size) = 0;
  // Writes all of `data`; false when the client is gone or the server stopped.
  virtual bool Write(std::string_view data) = 0;
  // True when the server was stopped within `pause`.
  virtual bool StoppedWithin(std::chrono::milliseconds pause) = 0;
  // Returns once the client has closed its side or the server stopped.
  virtual void WaitUntilClosed() = 0;
};

// The request head read from `connection`; none when the client went away first or sent an
// overlong head.
std::optional<RecordedRequest> ReadRequest(HttpConnection& connection);

// Answers as `reply` says.
void Answer(HttpConnection& connection, const HttpReply& reply);

}  // namespace vantrel::test
