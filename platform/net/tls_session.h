#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::platform {

// A TLS failure, in words a user can read.
class TlsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The client side of one TLS session (TLS 1.0 to 1.2) over memory: the caller moves the bytes
// between the session and the network, so every wait stays the caller's. The server's chain
// is verified against the system's roots (OpenSSL takes the file SSL_CERT_FILE names instead)
// and its certificate against the host's name or address. The Windows session checks the
// certificate itself, since Wine's Schannel does not, and also refuses a chain with more than
// two intermediates.
//
// Every call throws TlsError. After a failure the session is spent; what TakeOutgoing still
// holds then is the alert that tells the server why.
class TlsSession {
 public:
  // A session with `host`, the name sent as SNI and the one the certificate must carry.
  // `peer` names the server in messages ("the SMTP server").
  TlsSession(const std::string& host, std::string peer);
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;
  ~TlsSession();

  // Takes the handshake as far as the bytes fed so far allow: true once it is complete and the
  // server's certificate passed, false while it waits for more bytes from the server.
  bool Handshake();
  // Bytes that came from the server.
  void Feed(std::string_view received);
  // What the session has written for the server since the last call; empty for nothing.
  std::string TakeOutgoing();
  // `plain` as TLS records, which TakeOutgoing then gives.
  void Encrypt(std::string_view plain);
  // Plain text from the records fed so far; empty while it waits for the rest of a record.
  // A server that ends the session is a failure too.
  std::string Decrypt();

 private:
  struct Native;

  std::unique_ptr<Native> native_;
};

}  // namespace vantrel::platform
