#pragma once

#include <functional>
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

// The client side of one TLS session over Schannel (TLS 1.0 to 1.2), apart from the socket:
// the caller moves the bytes. Schannel is told to leave the server's certificate alone, and
// the session checks it itself: the chain up to a root of the system's store with no error
// bit of its own, at most two intermediates, and the SSL policy with the server's name.
// Wine's Schannel checks nothing on its own and its policy check passes a partial chain, so
// only this check gives the same answer there as on Windows.
class TlsStream {
 public:
  using SendBytes = std::function<void(std::string_view)>;
  // Some bytes from the server, at least one; throws when there are none to be had.
  using ReceiveBytes = std::function<std::string()>;

  // `peer` names the server in messages ("the SMTP server").
  explicit TlsStream(std::string peer);
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;
  ~TlsStream();

  // The handshake with `host` (also the name sent as SNI), then the certificate check.
  // Throws TlsError.
  void Handshake(const std::string& host, const SendBytes& send, const ReceiveBytes& receive);
  // `plain` as TLS records, ready to send.
  std::string Seal(std::string_view plain);
  // Takes `received` from the network and gives the plain text of every whole record it
  // now has (empty while a record is incomplete). Throws TlsError, also when the server
  // closes the session.
  std::string Open(std::string_view received);

 private:
  struct Native;

  void Verify(const std::string& host);

  std::string peer_;
  std::unique_ptr<Native> native_;
  std::string pending_;  // received bytes not yet decrypted
};

}  // namespace vantrel::platform
