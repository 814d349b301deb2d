#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/tcp_socket.h"
#include "platform/smtp/mail_text.h"
#include "platform/smtp/smtp_client.h"
#include "platform/smtp/smtp_transport.h"

// The SMTP dialogue, the same on every system, over the connection of smtp_connection.cpp.
namespace vantrel::platform {
namespace {

using Clock = SmtpTransport::Clock;

// Reply lines beyond this are not SMTP; a server sending them is stopped before it fills
// memory.
constexpr std::size_t kMaxReplyLine = 4096;
constexpr std::size_t kMaxReplyLines = 100;
constexpr std::size_t kMaxDetail = 300;

// A failure of the dialogue, already in the caller's terms.
class SmtpFailure : public std::runtime_error {
 public:
  SmtpFailure(MailOutcome outcome, const std::string& detail, bool can_quit)
      : std::runtime_error(detail), outcome_(outcome), can_quit_(can_quit) {}
  MailOutcome Outcome() const { return outcome_; }
  // The server answered and waits for the next command, so QUIT can still end the session.
  bool CanQuit() const { return can_quit_; }

 private:
  MailOutcome outcome_;
  bool can_quit_;
};

// A line break would end the SMTP command early and let the rest pass as a command of its
// own; angle brackets would end the path.
bool IsUsableAddress(std::string_view address) {
  return std::none_of(address.begin(), address.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f || c == '<' || c == '>';
  });
}

// One reply: its code and the text of each line.
struct Reply {
  int code = 0;
  std::vector<std::string> lines;

  bool Positive() const { return code >= 200 && code < 300; }

  // The reply as a user may read it: printable, on one line, and of bounded length.
  std::string Text() const {
    std::string text = std::to_string(code);
    for (const std::string& line : lines) {
      if (!line.empty()) text += " " + line;
    }
    for (char& c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7f) c = '?';
    }
    if (text.size() > kMaxDetail) text = text.substr(0, kMaxDetail) + "...";
    return text;
  }
};

class Dialogue {
 public:
  // Connects. `text` is the message as MailText made it.
  Dialogue(const SmtpClient& client, const UserPassProvider& credentials,
           const MailMessage& message, std::string host_name, const std::string& text)
      : client_(client),
        credentials_(credentials),
        message_(message),
        host_name_(std::move(host_name)),
        text_(text) {}

  void Run() {
    try {
      connection_ = ConnectSmtpTransport(client_);
      RunConnected();
    } catch (const SmtpTransportError& error) {
      throw SmtpFailure(failure_outcome_, error.what(), false);
    }
  }

 private:
  void RunConnected() {
    try {
      const Reply greeting = ReadReply();
      if (greeting.code != 220) Refuse("the SMTP server did not greet: " + greeting.Text());
      Greet();
      StartTlsWhenOffered();
      Login();
      Transfer();
    } catch (const SmtpFailure& failure) {
      if (failure.CanQuit()) QuitQuietly();
      throw;
    }
    Quit();
  }

  [[noreturn]] static void Refuse(const std::string& detail,
                                  MailOutcome outcome = MailOutcome::NotEstablished) {
    throw SmtpFailure(outcome, detail, true);
  }

  Reply Command(std::string_view line) {
    connection_->Write(std::string(line) + "\r\n");
    return ReadReply();
  }

  Reply ReadReply() {
    const auto deadline = Clock::now() + client_.ReplyTimeout;
    Reply reply;
    for (;;) {
      const std::string line = ReadLine(deadline);
      const bool digits =
          line.size() >= 3 &&
          std::all_of(line.begin(), line.begin() + 3, [](char c) { return c >= '0' && c <= '9'; });
      const bool last = line.size() == 3 || (line.size() > 3 && line[3] == ' ');
      const bool more = line.size() > 3 && line[3] == '-';
      if (!digits || (!last && !more)) Malformed("the SMTP server's reply is not SMTP");
      const int code = std::stoi(line.substr(0, 3));
      if (!reply.lines.empty() && code != reply.code)
        Malformed("the SMTP server's reply is not SMTP");
      reply.code = code;
      reply.lines.push_back(line.size() > 4 ? line.substr(4) : std::string());
      if (last) return reply;
      if (reply.lines.size() >= kMaxReplyLines) Malformed("the SMTP server's reply is too long");
    }
  }

  // Bytes that arrived after the last reply; before a TLS handshake there must be none, or
  // a third party could have slipped commands into the stream before it was protected.
  bool HasUnreadInput() const { return !input_.empty(); }

  std::string ReadLine(Clock::time_point deadline) {
    for (;;) {
      const std::size_t end = input_.find('\n');
      if (end != std::string::npos) {
        std::string line = input_.substr(0, end);
        input_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      if (input_.size() > kMaxReplyLine) Malformed("the SMTP server's reply is too long");
      input_ += connection_->ReadSome(deadline);
    }
  }

  // A reply that breaks the protocol: the server is in no state to take a QUIT.
  [[noreturn]] void Malformed(const std::string& detail) const {
    throw SmtpFailure(failure_outcome_, detail, false);
  }

  void Greet() {
    Reply reply = Command("EHLO " + host_name_);
    if (reply.code == 250) {
      extensions_.assign(reply.lines.begin() + 1, reply.lines.end());
      return;
    }
    reply = Command("HELO " + host_name_);
    if (reply.code != 250) Refuse("the SMTP server refused EHLO and HELO: " + reply.Text());
    extensions_.clear();
  }

  // The words after `keyword` on the EHLO line that starts with it, as in "AUTH PLAIN LOGIN"
  // (or the older "AUTH=PLAIN LOGIN"); nullopt when no line does.
  std::optional<std::vector<std::string>> Extension(std::string_view keyword) const {
    for (const std::string& line : extensions_) {
      std::vector<std::string> words;
      std::string word;
      for (char c : line + " ") {
        if (c == ' ' || (c == '=' && words.empty())) {
          if (!word.empty()) words.push_back(word);
          word.clear();
        } else {
          word += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
      }
      if (!words.empty() && words.front() == keyword) {
        words.erase(words.begin());
        return words;
      }
    }
    return std::nullopt;
  }

  void StartTlsWhenOffered() {
    if (!Extension("STARTTLS")) return;
    const Reply reply = Command("STARTTLS");
    if (reply.code != 220) Refuse("the SMTP server refused STARTTLS: " + reply.Text());
    if (HasUnreadInput()) {
      throw SmtpFailure(MailOutcome::NotEstablished,
                        "the SMTP server sent data before the TLS handshake", false);
    }
    connection_->StartTls(client_.Host);
    tls_ = true;
    Greet();
  }

  void Login() {
    const std::vector<std::string> announced =
        Extension("AUTH").value_or(std::vector<std::string>{});
    auto offers = [&announced](std::string_view mechanism) {
      return std::find(announced.begin(), announced.end(), mechanism) != announced.end();
    };
    std::vector<std::string_view> candidates;
    for (std::string_view mechanism : {"PLAIN", "LOGIN"}) {
      if (offers(mechanism)) candidates.push_back(mechanism);
    }
    if (candidates.empty()) {
      Refuse(announced.empty() ? "the SMTP server offers no login"
                               : "the SMTP server offers neither PLAIN nor LOGIN login");
    }
    if (credentials_.Username.empty() && credentials_.Password.empty()) {
      Refuse("no user name or password is set for the SMTP login");
    }
    // A password in the clear is readable on every network it crosses; a relay on this
    // machine's loopback network is the one place it stays local.
    if (!tls_ && !connection_->ServerOnLoopback()) {
      Refuse("the SMTP server offers no TLS; the password is not sent in the clear",
             MailOutcome::NotSent);
    }
    std::optional<std::string> first_rejection;
    for (std::string_view mechanism : candidates) {
      const Reply reply = mechanism == "PLAIN" ? PlainExchange() : LoginExchange();
      if (reply.code == 235) return;
      if (reply.code >= 400) {
        if (!first_rejection) first_rejection = reply.Text();
        continue;
      }
      // Neither a confirmation nor a refusal. After a further challenge the server still
      // waits for an answer, so no QUIT can follow.
      throw SmtpFailure(MailOutcome::NotAuthenticated,
                        "the SMTP server did not confirm the login: " + reply.Text(),
                        reply.code != 334);
    }
    Refuse("the SMTP server refused the login: " + first_rejection.value_or(""));
  }

  Reply PlainExchange() {
    std::string response;
    response += '\0';
    response += credentials_.Username;
    response += '\0';
    response += credentials_.Password;
    return Command("AUTH PLAIN " + Base64(response));
  }

  Reply LoginExchange() {
    Reply reply = Command("AUTH LOGIN");
    if (reply.code != 334) return reply;
    reply = Command(Base64(credentials_.Username));
    if (reply.code != 334) return reply;
    return Command(Base64(credentials_.Password));
  }

  void Transfer() {
    failure_outcome_ = MailOutcome::NotSent;
    Reply reply = Command("MAIL FROM:<" + message_.from + ">");
    if (!reply.Positive()) {
      Refuse("the SMTP server refused the sender: " + reply.Text(), MailOutcome::NotSent);
    }
    reply = Command("RCPT TO:<" + message_.to + ">");
    if (!reply.Positive()) {
      Refuse("the SMTP server refused the recipient: " + reply.Text(), MailOutcome::NotSent);
    }
    reply = Command("DATA");
    if (reply.code != 354) {
      Refuse("the SMTP server refused the message: " + reply.Text(), MailOutcome::NotSent);
    }
    connection_->Write(DotStuffed(text_));
    reply = ReadReply();
    if (!reply.Positive()) {
      Refuse("the SMTP server refused the message: " + reply.Text(), MailOutcome::NotSent);
    }
    failure_outcome_ = MailOutcome::NotEstablished;
  }

  void Quit() {
    const Reply reply = Command("QUIT");
    if (!reply.Positive()) {
      throw SmtpFailure(MailOutcome::NotEstablished,
                        "the SMTP server did not end the session: " + reply.Text(), false);
    }
  }

  // Ends the session politely after a refusal; the refusal is what the caller hears about,
  // so a failure here is dropped.
  void QuitQuietly() {
    try {
      Quit();
    } catch (const SmtpFailure&) {
      return;
    } catch (const SmtpTransportError&) {
      return;
    }
  }

  const SmtpClient& client_;
  const UserPassProvider& credentials_;
  const MailMessage& message_;
  std::string host_name_;
  const std::string& text_;
  std::unique_ptr<SmtpTransport> connection_;
  bool tls_ = false;  // the STARTTLS handshake succeeded
  // How a broken connection counts: before the login it was never established, after it
  // the mail was not sent.
  MailOutcome failure_outcome_ = MailOutcome::NotEstablished;
  std::string input_;                    // received and not yet read as a reply
  std::vector<std::string> extensions_;  // the EHLO reply's lines after the first
};

}  // namespace

MailResult SmtpClient::Send(const UserPassProvider& credentials, const MailMessage& message) const {
  if (Port < 1 || Port > 65535) {
    return {MailOutcome::NotEstablished,
            "the SMTP port " + std::to_string(Port) + " is outside 1 to 65535"};
  }
  if (Host.empty()) return {MailOutcome::NotEstablished, "no SMTP server is set"};
  if (Stop != nullptr && Stop->Requested()) {
    return {MailOutcome::NotEstablished, "abandoned: the service is stopping"};
  }
  if (!IsUsableAddress(message.from) || !IsUsableAddress(message.to)) {
    return {MailOutcome::NotSent,
            "the mail address holds a line break, a control character or an angle bracket"};
  }
  try {
    // Built before connecting: what can go wrong with it then costs no connection.
    std::string host_name = OwnHostName();
    const std::string text = MailText(message, host_name);
    Dialogue dialogue(*this, credentials, message, std::move(host_name), text);
    dialogue.Run();
  } catch (const SmtpFailure& failure) {
    return {failure.Outcome(), failure.what()};
  } catch (const MailTextError& error) {
    return {MailOutcome::NotSent, error.what()};
  }
  return {MailOutcome::Sent, {}};
}

}  // namespace vantrel::platform
