#pragma once

#include <cerrno>
#include <string>

#include "common/error.h"

namespace vantrel::platform {

// What a system error number means, in words.
std::string ErrnoText(int error);

// The kind of failure a system error number stands for: a missing file or folder is NotFound,
// rights the system refused are AccessDenied, anything else is System.
inline ErrorCode ErrnoCode(int error) {
  if (error == ENOENT) return ErrorCode::NotFound;
  if (error == EACCES || error == EPERM) return ErrorCode::AccessDenied;
  return ErrorCode::System;
}

// The failure errno `error` reported, in words after `context` ("x: cannot write: ").
inline Error ErrnoError(const std::string& context, int error) {
  return {ErrnoCode(error), context + ErrnoText(error)};
}

// The oldest error OpenSSL has queued, in words; the queue is emptied so that later calls
// start clean.
std::string OpenSslErrorText();

}  // namespace vantrel::platform
