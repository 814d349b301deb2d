#pragma once

#include <string>

namespace vantrel::platform {

// What a system error number means, in words.
std::string ErrnoText(int error);

// The oldest error OpenSSL has queued, in words; the queue is emptied so that later calls
// start clean.
std::string OpenSslErrorText();

}  // namespace vantrel::platform
