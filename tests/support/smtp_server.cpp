#include "tests/support/smtp_server.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "tests/support/temp_root.h"

namespace vantrel::test {
namespace {

using nlohmann::json;

std::filesystem::path MakeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-smtp-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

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

SmtpServer::Folder::~Folder() {
  std::error_code error;
  std::filesystem::remove_all(path, error);
}

SmtpServer::SmtpServer(const SmtpServerOptions& options) : folder_{MakeFolder()} {
  std::vector<std::string> argv = {"/usr/bin/python3",
                                   VANTREL_SMTP_SERVER,
                                   "--record",
                                   (folder_.path / "records.jsonl").string(),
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
  if (options.starttls) {
    argv.insert(argv.end(),
                {"--tls-dir", folder_.path.string(), "--tls-names", options.certificate_names});
  }
  for (const std::string& mechanism : options.refuse_mechanisms) {
    argv.insert(argv.end(), {"--refuse-mechanism", mechanism});
  }
  if (options.refuse_ehlo) argv.push_back("--refuse-ehlo");
  if (options.starttls_injection) argv.push_back("--starttls-injection");
  if (options.silent) argv.push_back("--silent");
  if (options.reply_delay.count() > 0) {
    argv.insert(argv.end(),
                {"--reply-delay",
                 std::to_string(static_cast<double>(options.reply_delay.count()) / 1000.0)});
  }
  std::filesystem::create_directories(folder_.path / "output");
  process_ = std::make_unique<ChildProcess>(argv, std::map<std::string, std::string>{},
                                            folder_.path / "output");
  const bool listening = WaitUntil(
      [this] {
        const std::string output = process_->Stdout();
        const auto at = output.find("listening ");
        if (at == std::string::npos || output.find('\n', at) == std::string::npos) return false;
        port_ = std::stoi(output.substr(at + 10));
        return true;
      },
      std::chrono::seconds(30));
  if (!listening) {
    throw std::runtime_error("the SMTP server did not start: " + process_->Stderr());
  }
}

SmtpServer::~SmtpServer() = default;

std::vector<SmtpEvent> SmtpServer::Events() const {
  std::vector<SmtpEvent> events;
  for (const json& record : Records(folder_.path / "records.jsonl")) {
    if (!record.contains("command")) continue;
    events.push_back({record["conn"].get<int>(), record["tls"].get<bool>(),
                      record["command"].get<std::string>(), record["argument"].get<std::string>(),
                      record["reply"].get<std::string>()});
  }
  return events;
}

std::vector<SmtpAuthAttempt> SmtpServer::AuthAttempts() const {
  std::vector<SmtpAuthAttempt> attempts;
  for (const json& record : Records(folder_.path / "records.jsonl")) {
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
  for (const json& record : Records(folder_.path / "records.jsonl")) {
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
  return WaitUntil(
      [this] {
        std::set<int> open;
        for (const SmtpEvent& event : Events()) {
          if (event.command == "CLOSE") {
            open.erase(event.connection);
          } else {
            open.insert(event.connection);
          }
        }
        return open.empty();
      },
      timeout);
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : name_(std::move(name)) {
  if (const char* saved = std::getenv(name_.c_str())) saved_ = saved;
  ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (saved_) {
    ::setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace vantrel::test
