#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/smtp/smtp_client.h"

namespace vantrel::platform {

// The message could not be composed (no clock, no random numbers).
class MailTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `data` in base64, on one line.
std::string Base64(std::string_view data);

// The whole message as it is handed over: Date, From, To, Subject (RFC 2047 encoded-words
// unless it is short printable ASCII), Message-ID, MIME-Version and a text/plain UTF-8 body,
// 7bit when it can be, else base64; every line ended by CR LF.
std::string MailText(const MailMessage& message, const std::string& host_name);

// `text` as DATA carries it: a line that starts with a dot gets a second one, and a line
// with a single dot ends it.
std::string DotStuffed(std::string_view text);

}  // namespace vantrel::platform
