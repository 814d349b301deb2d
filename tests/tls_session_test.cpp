// The TLS session and the socket under the SMTP client, driven by hand against a real STARTTLS
// server. The server's bytes go to the session one at a time, so every handshake message and
// every record arrives in pieces, as a slow network may deliver them.
#include "platform/net/tls_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/net/tcp_socket.h"
#include "tests/support/smtp_server.h"

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// The test's end of a TCP connection: whole sends and waiting receives, each within 10 s.
class Link {
 public:
  explicit Link(int port) {
    const TcpLookup lookup = LookUpTcp("localhost", std::to_string(port));
    if (lookup.error) ADD_FAILURE() << lookup.error.message;
    for (const TcpAddress& address : lookup.addresses) {
      TcpSocket socket;
      SocketResult result = socket.Connect(address);
      if (result.status == SocketStatus::WouldBlock &&
          socket.WaitReady(SocketWait::Writable, 10s).status == SocketStatus::Done) {
        result = socket.FinishConnect();
      }
      if (result.status == SocketStatus::Done) {
        socket_ = std::move(socket);
        return;
      }
    }
    ADD_FAILURE() << "no connection to port " << port;
  }

  void Send(std::string_view data) {
    while (!data.empty()) {
      const SocketResult sent = socket_.Send(data);
      ASSERT_NE(sent.status, SocketStatus::Failed) << sent.error.message;
      if (sent.status == SocketStatus::WouldBlock) {
        ASSERT_EQ(socket_.WaitReady(SocketWait::Writable, 10s).status, SocketStatus::Done);
      }
      data.remove_prefix(sent.bytes);
    }
  }

  // Some bytes, at least one; empty when none came in time or the server closed.
  std::string Receive() {
    char buffer[512];
    for (;;) {
      const SocketResult received = socket_.Receive(buffer);
      if (received.status == SocketStatus::Done) return std::string(buffer, received.bytes);
      if (received.status == SocketStatus::Failed ||
          socket_.WaitReady(SocketWait::Readable, 10s).status != SocketStatus::Done) {
        return {};
      }
    }
  }

  // Plain text up to the last line of an SMTP reply.
  std::string ReceiveReply() {
    std::string reply;
    while (!IsWholeReply(reply)) {
      const std::string more = Receive();
      if (more.empty()) break;
      reply += more;
    }
    return reply;
  }

  static bool IsWholeReply(const std::string& text) {
    if (text.size() < 2 || !text.ends_with("\r\n")) return false;
    const std::size_t start = text.rfind("\r\n", text.size() - 3);
    const std::size_t line = start == std::string::npos ? 0 : start + 2;
    return text.size() - line > 4 && text[line + 3] == ' ';
  }

 private:
  SocketSystem sockets_;
  TcpSocket socket_;
};

TEST(TlsSession, TakesTheServersBytesInAnyPieces) {
  test::SmtpServerOptions options;
  options.starttls = true;
  test::SmtpServer server(options);
  test::ScopedEnvironment trust("SSL_CERT_FILE", server.CaFile().string());
  Link link(server.Port());
  ASSERT_THAT(link.ReceiveReply(), StartsWith("220"));
  link.Send("EHLO tester\r\n");
  ASSERT_THAT(link.ReceiveReply(), StartsWith("250"));
  link.Send("STARTTLS\r\n");
  ASSERT_THAT(link.ReceiveReply(), StartsWith("220"));

  TlsSession tls("localhost", "the SMTP server");
  bool done = tls.Handshake();
  while (!done) {
    link.Send(tls.TakeOutgoing());
    const std::string received = link.Receive();
    ASSERT_FALSE(received.empty()) << "the server ended the handshake";
    for (const char byte : received) {
      tls.Feed(std::string_view(&byte, 1));
      done = tls.Handshake();
    }
  }
  link.Send(tls.TakeOutgoing());

  // Each command's reply, decrypted from one byte at a time.
  const auto exchange = [&](std::string_view command) {
    tls.Encrypt(command);
    link.Send(tls.TakeOutgoing());
    std::string reply;
    while (!Link::IsWholeReply(reply)) {
      const std::string received = link.Receive();
      if (received.empty()) break;
      // Whatever follows the reply (the server's close after QUIT) stays unread.
      for (std::size_t i = 0; i < received.size() && !Link::IsWholeReply(reply); ++i) {
        tls.Feed(std::string_view(&received[i], 1));
        reply += tls.Decrypt();
      }
    }
    return reply;
  };
  EXPECT_THAT(exchange("EHLO tester\r\n"), StartsWith("250-"));
  EXPECT_THAT(exchange("QUIT\r\n"), StartsWith("221"));

  std::vector<std::string> seen;
  for (const test::SmtpEvent& event : server.Events()) {
    if (event.command != "CLOSE") seen.push_back((event.tls ? "TLS " : "") + event.command);
  }
  EXPECT_THAT(seen, ElementsAre("CONNECT", "EHLO", "STARTTLS", "TLS EHLO", "TLS QUIT"));
}

}  // namespace
}  // namespace vantrel::platform
