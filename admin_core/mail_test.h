#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/smtp/smtp_client.h"

namespace vantrel {

// The mail settings a test uses, as the face holds them (the password in clear).
struct MailTestSettings {
  std::string host;
  std::int32_t port = 0;
  std::string username;
  std::string password;
  std::string from;
};

// "Invalid SMTP settings" when the server or the address is empty, or why the password cannot
// be sent: then nothing is sent.
std::optional<std::string> InvalidMailSettings(const MailTestSettings& settings);

struct MailTestResult {
  bool sent = false;
  std::string message;  // what the user is told
};

// Sends "[DDNS] Test email" from the address to itself through `client`, logging in with
// `provider` (both filled from `settings` first).
MailTestResult SendTestMail(const MailTestSettings& settings, platform::SmtpClient& client,
                            platform::UserPassProvider& provider);

}  // namespace vantrel
