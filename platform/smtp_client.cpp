#include "platform/smtp_client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/c_handle.h"
#include "platform/error_text.h"
#include "platform/mail_text.h"
#include "platform/unique_fd.h"

namespace vantrel::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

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

std::string DurationText(milliseconds duration) {
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
  return std::to_string(duration.count()) + " ms";
}

bool IsIpAddress(const std::string& host) {
  in6_addr v6{};
  in_addr v4{};
  return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 ||
         ::inet_pton(AF_INET, host.c_str(), &v4) == 1;
}

// This machine's name for EHLO and HELO.
std::string OwnHostName() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return "localhost";
  return name.data();
}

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

// One TCP connection to the server, plain or, after StartTls, over TLS. OpenSSL works on
// memory buffers and this class moves the bytes, so every socket call has the time limit and
// none can raise SIGPIPE.
class Connection {
 public:
  explicit Connection(const SmtpClient& client)
      : reply_timeout_(client.ReplyTimeout),
        exchange_timeout_(client.ExchangeTimeout),
        exchange_deadline_(Clock::now() + client.ExchangeTimeout),
        stop_(client.Stop) {
    Connect(client.Host, client.Port, client.ConnectTimeout);
  }

  // How a broken connection counts: before the login it was never established, after it
  // the mail was not sent.
  void SetFailureOutcome(MailOutcome outcome) { failure_outcome_ = outcome; }

  void Write(std::string_view data) {
    const auto deadline = Clock::now() + reply_timeout_;
    if (!ssl_) {
      SendAll(data, deadline);
      return;
    }
    while (!data.empty()) {
      ERR_clear_error();
      const int chunk = static_cast<int>(std::min<std::size_t>(data.size(), 16384));
      const int written = SSL_write(ssl_.get(), data.data(), chunk);
      if (written <= 0) Fail("TLS failure while writing: " + OpenSslErrorText());
      data.remove_prefix(static_cast<std::size_t>(written));
      FlushTls(deadline);
    }
  }

  Reply ReadReply() {
    const auto deadline = Clock::now() + reply_timeout_;
    Reply reply;
    for (;;) {
      const std::string line = ReadLine(deadline);
      const bool digits =
          line.size() >= 3 &&
          std::all_of(line.begin(), line.begin() + 3, [](char c) { return c >= '0' && c <= '9'; });
      const bool last = line.size() == 3 || (line.size() > 3 && line[3] == ' ');
      const bool more = line.size() > 3 && line[3] == '-';
      if (!digits || (!last && !more)) Fail("the SMTP server's reply is not SMTP");
      const int code = std::stoi(line.substr(0, 3));
      if (!reply.lines.empty() && code != reply.code) Fail("the SMTP server's reply is not SMTP");
      reply.code = code;
      reply.lines.push_back(line.size() > 4 ? line.substr(4) : std::string());
      if (last) return reply;
      if (reply.lines.size() >= kMaxReplyLines) Fail("the SMTP server's reply is too long");
    }
  }

  // Bytes that arrived after the last reply; before a TLS handshake there must be none, or
  // a third party could have slipped commands into the stream before it was protected.
  bool HasUnreadInput() const { return !input_.empty(); }

  void StartTls(const std::string& host) {
    const auto deadline = Clock::now() + reply_timeout_;
    ERR_clear_error();
    ctx_.reset(SSL_CTX_new(TLS_client_method()));
    if (!ctx_) Fail("cannot set up TLS: " + OpenSslErrorText());
    if (SSL_CTX_set_min_proto_version(ctx_.get(), TLS1_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(ctx_.get(), TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_default_verify_paths(ctx_.get()) != 1) {
      Fail("cannot set up TLS: " + OpenSslErrorText());
    }
    SSL_CTX_set_verify(ctx_.get(), SSL_VERIFY_PEER, nullptr);
    ssl_.reset(SSL_new(ctx_.get()));
    if (!ssl_) Fail("cannot set up TLS: " + OpenSslErrorText());
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_.get());
    if (IsIpAddress(host)) {
      if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
        Fail("cannot set up TLS: " + OpenSslErrorText());
      }
    } else {
      X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      if (SSL_set1_host(ssl_.get(), host.c_str()) != 1 ||
          // SSL_set_tlsext_host_name, without the macro's C cast.
          SSL_ctrl(ssl_.get(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                   const_cast<char*>(host.c_str())) != 1) {
        Fail("cannot set up TLS: " + OpenSslErrorText());
      }
    }
    CHandle<BIO, BIO_free> from_network(BIO_new(BIO_s_mem()));
    CHandle<BIO, BIO_free> to_network(BIO_new(BIO_s_mem()));
    if (!from_network || !to_network) Fail("cannot set up TLS: " + OpenSslErrorText());
    from_network_ = from_network.get();
    to_network_ = to_network.get();
    SSL_set_bio(ssl_.get(), from_network.release(), to_network.release());
    SSL_set_connect_state(ssl_.get());

    for (;;) {
      ERR_clear_error();
      const int result = SSL_do_handshake(ssl_.get());
      if (result == 1) {
        FlushTls(deadline);
        return;
      }
      if (SSL_get_error(ssl_.get(), result) == SSL_ERROR_WANT_READ) {
        FlushTls(deadline);
        FeedTls(deadline);
        continue;
      }
      const long verdict = SSL_get_verify_result(ssl_.get());
      const std::string reason =
          verdict != X509_V_OK
              ? "the SMTP server's certificate is not valid for " + host + ": " +
                    X509_verify_cert_error_string(verdict)
              : "the TLS handshake with the SMTP server failed: " + OpenSslErrorText();
      SendAlert();
      Fail(reason);
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& detail) const {
    throw SmtpFailure(failure_outcome_, detail, false);
  }

  void Connect(const std::string& host, std::int32_t port, milliseconds timeout) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (resolved != 0) {
      Fail("cannot find the SMTP server " + host + ": " + ::gai_strerror(resolved));
    }
    const CHandle<addrinfo, ::freeaddrinfo> addresses(found);
    const auto deadline = Clock::now() + timeout;
    std::string last_error = "no address";
    for (const addrinfo* address = addresses.get(); address != nullptr;
         address = address->ai_next) {
      UniqueFd fd(::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                           address->ai_protocol));
      if (!fd.Valid()) {
        last_error = ErrnoText(errno);
        continue;
      }
      if (::connect(fd.Get(), address->ai_addr, address->ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
          last_error = ErrnoText(errno);
          continue;
        }
        if (!WaitReady(fd.Get(), POLLOUT, deadline)) {
          last_error = "no connection within " + DurationText(timeout);
          break;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error != 0) {
          last_error = ErrnoText(error);
          continue;
        }
      }
      fd_ = std::move(fd);
      return;
    }
    Fail("cannot connect to " + host + " port " + service + ": " + last_error);
  }

  // Waits until `fd` is ready for `events`; false when the deadline passed first. Fails when
  // the whole exchange ran out of time or the service is stopping.
  bool WaitReady(int fd, short events, Clock::time_point deadline) const {
    for (;;) {
      if (stop_ != nullptr && stop_->Requested()) Fail("abandoned: the service is stopping");
      const auto now = Clock::now();
      if (now >= exchange_deadline_) {
        Fail("the SMTP exchange took longer than " + DurationText(exchange_timeout_));
      }
      const auto left = std::chrono::ceil<milliseconds>(deadline - now).count();
      if (left <= 0) return false;
      long long slice = std::min<long long>(
          left, std::chrono::ceil<milliseconds>(exchange_deadline_ - now).count());
      if (stop_ != nullptr) slice = std::min<long long>(slice, kStopPollInterval.count());
      pollfd entry{fd, events, 0};
      const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(slice, INT_MAX)));
      // An error or hang-up counts as ready: the next call on the socket reports it.
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) Fail("cannot wait for the SMTP server: " + ErrnoText(errno));
    }
  }

  void SendAll(std::string_view data, Clock::time_point deadline) const {
    while (!data.empty()) {
      const ssize_t sent = ::send(fd_.Get(), data.data(), data.size(), MSG_NOSIGNAL);
      if (sent >= 0) {
        data.remove_prefix(static_cast<std::size_t>(sent));
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!WaitReady(fd_.Get(), POLLOUT, deadline)) {
          Fail("the SMTP server took no data within " + DurationText(reply_timeout_));
        }
      } else if (errno != EINTR) {
        Fail("the connection to the SMTP server failed: " + ErrnoText(errno));
      }
    }
  }

  std::string ReceiveSome(Clock::time_point deadline) const {
    std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t received = ::recv(fd_.Get(), buffer.data(), buffer.size(), 0);
      if (received > 0) return std::string(buffer.data(), static_cast<std::size_t>(received));
      if (received == 0) Fail("the SMTP server closed the connection");
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!WaitReady(fd_.Get(), POLLIN, deadline)) {
          Fail("no reply from the SMTP server within " + DurationText(reply_timeout_));
        }
      } else if (errno != EINTR) {
        Fail("the connection to the SMTP server failed: " + ErrnoText(errno));
      }
    }
  }

  // Sends what OpenSSL has written for the server.
  void FlushTls(Clock::time_point deadline) const {
    std::array<char, 16384> buffer{};
    while (BIO_ctrl_pending(to_network_) > 0) {
      const int taken = BIO_read(to_network_, buffer.data(), static_cast<int>(buffer.size()));
      if (taken <= 0) Fail("TLS failure: " + OpenSslErrorText());
      SendAll(std::string_view(buffer.data(), static_cast<std::size_t>(taken)), deadline);
    }
  }

  // Hands bytes from the server to OpenSSL.
  void FeedTls(Clock::time_point deadline) const {
    const std::string data = ReceiveSome(deadline);
    if (BIO_write(from_network_, data.data(), static_cast<int>(data.size())) !=
        static_cast<int>(data.size())) {
      Fail("TLS failure: " + OpenSslErrorText());
    }
  }

  // Tells the server why the handshake ended, if the socket takes it at once; the reason
  // reported to the caller is the handshake's, whatever happens here.
  void SendAlert() const {
    std::array<char, 1024> alert{};
    const int taken = BIO_read(to_network_, alert.data(), static_cast<int>(alert.size()));
    if (taken > 0) {
      static_cast<void>(::send(fd_.Get(), alert.data(), static_cast<std::size_t>(taken),
                               MSG_NOSIGNAL | MSG_DONTWAIT));
    }
    ERR_clear_error();
  }

  std::string ReadSome(Clock::time_point deadline) {
    if (!ssl_) return ReceiveSome(deadline);
    std::array<char, 4096> buffer{};
    for (;;) {
      ERR_clear_error();
      const int read = SSL_read(ssl_.get(), buffer.data(), static_cast<int>(buffer.size()));
      if (read > 0) return std::string(buffer.data(), static_cast<std::size_t>(read));
      const int error = SSL_get_error(ssl_.get(), read);
      FlushTls(deadline);
      if (error == SSL_ERROR_WANT_READ) {
        FeedTls(deadline);
      } else if (error == SSL_ERROR_ZERO_RETURN) {
        Fail("the SMTP server closed the connection");
      } else {
        Fail("TLS failure while reading: " + OpenSslErrorText());
      }
    }
  }

  std::string ReadLine(Clock::time_point deadline) {
    for (;;) {
      const std::size_t end = input_.find('\n');
      if (end != std::string::npos) {
        std::string line = input_.substr(0, end);
        input_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      if (input_.size() > kMaxReplyLine) Fail("the SMTP server's reply is too long");
      input_ += ReadSome(deadline);
    }
  }

  milliseconds reply_timeout_;
  milliseconds exchange_timeout_;
  Clock::time_point exchange_deadline_;
  const StopRequest* stop_;
  MailOutcome failure_outcome_ = MailOutcome::NotEstablished;
  UniqueFd fd_;
  CHandle<SSL_CTX, SSL_CTX_free> ctx_;
  CHandle<SSL, SSL_free> ssl_;
  BIO* from_network_ = nullptr;  // owned by ssl_
  BIO* to_network_ = nullptr;    // owned by ssl_
  std::string input_;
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
        text_(text),
        connection_(client) {}

  void Run() {
    try {
      const Reply greeting = connection_.ReadReply();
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

 private:
  [[noreturn]] static void Refuse(const std::string& detail,
                                  MailOutcome outcome = MailOutcome::NotEstablished) {
    throw SmtpFailure(outcome, detail, true);
  }

  Reply Command(std::string_view line) {
    connection_.Write(std::string(line) + "\r\n");
    return connection_.ReadReply();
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
    if (connection_.HasUnreadInput()) {
      throw SmtpFailure(MailOutcome::NotEstablished,
                        "the SMTP server sent data before the TLS handshake", false);
    }
    connection_.StartTls(client_.Host);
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
    connection_.SetFailureOutcome(MailOutcome::NotSent);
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
    connection_.Write(DotStuffed(text_));
    reply = connection_.ReadReply();
    if (!reply.Positive()) {
      Refuse("the SMTP server refused the message: " + reply.Text(), MailOutcome::NotSent);
    }
    connection_.SetFailureOutcome(MailOutcome::NotEstablished);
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
    }
  }

  const SmtpClient& client_;
  const UserPassProvider& credentials_;
  const MailMessage& message_;
  std::string host_name_;
  const std::string& text_;
  Connection connection_;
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
