#pragma once

// How the programs' results tell a failure: a kind a caller can act on, and the words a user
// reads. Exceptions stay for the layers that already throw across each other (the settings
// store, the cipher); everything that returns a result carries one of these.

#include <string>

namespace vantrel {

enum class ErrorCode {
  None,
  NotFound,      // nothing there yet: a value, a file, a service
  AccessDenied,  // the system refused the caller's rights
  InvalidInput,  // text or a number that cannot be used as it stands
  Network,       // a name lookup or connection failed, or the peer broke off
  Timeout,       // a bound on a wait or on the whole exchange was reached
  Stopped,       // a stop request abandoned the work
  Tls,           // the TLS handshake, or the peer's certificate
  Protocol,      // the peer answered outside its protocol, or with a failure status
  System,        // any other failure the system reported
};

// A failure, or none (the default). `message` is complete as it stands: a caller prefixes its
// own context, never parses it.
struct Error {
  ErrorCode code = ErrorCode::None;
  std::string message;

  explicit operator bool() const { return code != ErrorCode::None; }
};

}  // namespace vantrel
