// What a test SMTP server recorded, read back from its record file; the same on both systems.
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "tests/support/smtp_server.h"

namespace vantrel::test {
namespace {

using nlohmann::json;

std::vector<json> Records(const std::filesystem::path& file) {
  std::vector<json> records;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // A line still being written is not a record yet.
    if (!line.empty() && json::accept(line)) records.push_back(json::parse(line));
  }
  return records;
}

}  // namespace

std::vector<std::string> SmtpServerArguments(const SmtpServerOptions& options) {
  std::vector<std::string> arguments = {"--host",
                                        options.host,
                                        "--announce-auth",
                                        options.announce_auth,
                                        "--user",
                                        options.username,
                                        "--password",
                                        options.password,
                                        "--auth-success-reply",
                                        options.auth_success_reply,
                                        "--refuse-recipient",
                                        options.refuse_recipient};
  if (options.starttls)
    arguments.insert(arguments.end(), {"--tls-names", options.certificate_names});
  for (const std::string& mechanism : options.refuse_mechanisms) {
    arguments.insert(arguments.end(), {"--refuse-mechanism", mechanism});
  }
  if (options.refuse_ehlo) arguments.push_back("--refuse-ehlo");
  if (options.starttls_injection) arguments.push_back("--starttls-injection");
  if (options.silent) arguments.push_back("--silent");
  if (options.reply_delay.count() > 0) {
    arguments.insert(arguments.end(),
                     {"--reply-delay",
                      std::to_string(static_cast<double>(options.reply_delay.count()) / 1000.0)});
  }
  return arguments;
}

std::optional<std::string> OffLoopbackAddress() {
  const char* address = std::getenv("VANTREL_TEST_OFF_LOOPBACK");
  if (address == nullptr || *address == '\0') return std::nullopt;
  return address;
}

std::vector<SmtpEvent> SmtpServer::Events() const {
  std::vector<SmtpEvent> events;
  for (const json& record : Records(records_)) {
    if (!record.contains("command")) continue;
    events.push_back({record["conn"].get<int>(), record["tls"].get<bool>(),
                      record["command"].get<std::string>(), record["argument"].get<std::string>(),
                      record["reply"].get<std::string>()});
  }
  return events;
}

std::vector<SmtpAuthAttempt> SmtpServer::AuthAttempts() const {
  std::vector<SmtpAuthAttempt> attempts;
  for (const json& record : Records(records_)) {
    if (!record.contains("auth")) continue;
    const json& auth = record["auth"];
    attempts.push_back({record["conn"].get<int>(), record["tls"].get<bool>(),
                        auth["mechanism"].get<std::string>(), auth["login"].get<std::string>(),
                        auth["password_ok"].get<bool>()});
  }
  return attempts;
}

std::vector<SmtpReceivedMail> SmtpServer::Mails() const {
  std::vector<SmtpReceivedMail> mails;
  for (const json& record : Records(records_)) {
    if (!record.contains("message")) continue;
    const json& message = record["message"];
    SmtpReceivedMail mail;
    mail.connection = record["conn"].get<int>();
    mail.tls = record["tls"].get<bool>();
    mail.mail_from = message["mail_from"].get<std::string>();
    mail.rcpt_tos = message["rcpt_tos"].get<std::vector<std::string>>();
    mail.headers = message["headers"].get<std::map<std::string, std::string>>();
    mail.subject = message["subject"].get<std::string>();
    mail.body = message["body"].is_string() ? message["body"].get<std::string>() : "";
    mail.charset = message["charset"].is_string() ? message["charset"].get<std::string>() : "";
    mail.transfer_encoding = message["transfer_encoding"].get<std::string>();
    mail.defects = message["defects"].get<std::vector<std::string>>();
    mail.raw = message["raw"].get<std::string>();
    mails.push_back(std::move(mail));
  }
  return mails;
}

bool SmtpServer::WaitAllClosed(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    std::set<int> open;
    for (const SmtpEvent& event : Events()) {
      if (event.command == "CLOSE") {
        open.erase(event.connection);
      } else {
        open.insert(event.connection);
      }
    }
    if (open.empty()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace vantrel::test
