#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

// How the SMTP server of a test behaves.
struct SmtpServerOptions {
  // The address it listens on.
  std::string host = "127.0.0.1";
  // STARTTLS offered, with a certificate for these comma-separated names (or addresses) from
  // a CA made for this server alone (see CaFile).
  bool starttls = false;
  std::string certificate_names = "localhost";
  // The mechanisms on the EHLO reply's AUTH line; empty: no AUTH line at all.
  std::string announce_auth = "PLAIN LOGIN";
  // The only credentials accepted.
  std::string username;
  std::string password;
  // Mechanisms whose every login is refused, whatever the credentials.
  std::vector<std::string> refuse_mechanisms;
  // Sent for a good login instead of "235 ...".
  std::string auth_success_reply;
  std::string refuse_recipient;
  bool refuse_ehlo = false;
  // Sends "250 injected" in plain text right behind the 220 that answers STARTTLS.
  bool starttls_injection = false;
  // Takes connections and never says a word.
  bool silent = false;
  // Waits this long before each final reply line, the greeting included.
  std::chrono::milliseconds reply_delay{0};
};

// A command the server received and its final reply line. "CONNECT" stands for the
// greeting, "CLOSE" (reply empty) for the end of the connection. The argument of AUTH is the
// mechanism alone.
struct SmtpEvent {
  int connection = 0;
  bool tls = false;
  std::string command;
  std::string argument;
  std::string reply;
};

struct SmtpAuthAttempt {
  int connection = 0;
  bool tls = false;
  std::string mechanism;
  std::string login;
  bool password_ok = false;
};

// A mail the server took, as a mail parser reads it: headers and body decoded.
struct SmtpReceivedMail {
  int connection = 0;
  bool tls = false;
  std::string mail_from;
  std::vector<std::string> rcpt_tos;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string subject;
  std::string body;  // line ends as "\n"
  std::string charset;
  std::string transfer_encoding;
  std::vector<std::string> defects;  // what the parser found wrong; empty for a good mail
  std::string raw;                   // as received, after the dots were unstuffed
};

// A real SMTP server (aiosmtpd, tests/support/smtp_server.py) on the options' host, on a
// port the system chose. On Linux the test starts it itself; on Windows tests/support/smtp_peers.py
// starts it on the Linux side, asked over a loopback connection whose port the file named by
// VANTREL_SMTP_PEERS gives. Stopped on destruction; it also ends by itself after a few
// minutes. Throws when it does not come up in time.
class SmtpServer {
 public:
  explicit SmtpServer(const SmtpServerOptions& options = {});
  ~SmtpServer();
  SmtpServer(const SmtpServer&) = delete;
  SmtpServer& operator=(const SmtpServer&) = delete;

  int Port() const { return port_; }
  // The test CA to trust (as SSL_CERT_FILE) when STARTTLS is offered. On Windows all servers
  // share one CA, which scripts/test-windows puts in the machine's Root store.
  const std::filesystem::path& CaFile() const { return ca_file_; }

  std::vector<SmtpEvent> Events() const;
  std::vector<SmtpAuthAttempt> AuthAttempts() const;
  std::vector<SmtpReceivedMail> Mails() const;
  // Waits until every connection the server took has been closed.
  bool WaitAllClosed(std::chrono::milliseconds timeout) const;

 private:
  // The running server, as each system holds it.
  struct Process;

  std::unique_ptr<Process> process_;
  std::filesystem::path records_;
  std::filesystem::path ca_file_;
  int port_ = 0;
};

// The options of smtp_server.py that give `options`, without the record file and the folder
// for the certificates.
std::vector<std::string> SmtpServerArguments(const SmtpServerOptions& options);

// An address of this machine off the loopback network for a server to listen on, or nullopt
// where there is none. ctest runs the tests named OffLoopback in a network namespace of
// their own whose loopback device also carries such an address, and names it in
// VANTREL_TEST_OFF_LOOPBACK.
std::optional<std::string> OffLoopbackAddress();

// The host name the system reports, as the client's greeting should carry it.
std::string SystemHostName();

// Whether the test runs under Wine rather than on the system it was built for.
bool UnderWine();

// A loopback port that is taken and refuses every connection, while the object lives.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  int Port() const { return port_; }

 private:
  std::intptr_t socket_;
  int port_ = 0;
};

// Sets an environment variable (SSL_CERT_FILE, say) while it lives, then restores it.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace vantrel::test
