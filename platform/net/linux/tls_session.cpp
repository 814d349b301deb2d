// TLS sessions on Linux: OpenSSL over memory buffers.
#include "platform/net/tls_session.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/system/c_handle.h"
#include "platform/system/error_text.h"

namespace vantrel::platform {
namespace {

// Plain text per SSL_write; a TLS record holds no more.
constexpr std::size_t kMaxRecordPlain = 16384;

bool IsIpAddress(const std::string& host) {
  in6_addr v6{};
  in_addr v4{};
  return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 ||
         ::inet_pton(AF_INET, host.c_str(), &v4) == 1;
}

[[noreturn]] void FailSetUp() { throw TlsError("cannot set up TLS: " + OpenSslErrorText()); }

}  // namespace

struct TlsSession::Native {
  std::string host;
  std::string peer;
  CHandle<SSL_CTX, SSL_CTX_free> context;
  CHandle<SSL, SSL_free> ssl;
  BIO* from_network = nullptr;  // owned by ssl
  BIO* to_network = nullptr;    // owned by ssl
};

TlsSession::TlsSession(const std::string& host, std::string peer)
    : native_(std::make_unique<Native>()) {
  Native& n = *native_;
  n.host = host;
  n.peer = std::move(peer);
  ERR_clear_error();
  n.context.reset(SSL_CTX_new(TLS_client_method()));
  if (!n.context) FailSetUp();
  if (SSL_CTX_set_min_proto_version(n.context.get(), TLS1_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(n.context.get(), TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_default_verify_paths(n.context.get()) != 1) {
    FailSetUp();
  }
  SSL_CTX_set_verify(n.context.get(), SSL_VERIFY_PEER, nullptr);
  n.ssl.reset(SSL_new(n.context.get()));
  if (!n.ssl) FailSetUp();
  X509_VERIFY_PARAM* param = SSL_get0_param(n.ssl.get());
  if (IsIpAddress(host)) {
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) FailSetUp();
  } else {
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(n.ssl.get(), host.c_str()) != 1 ||
        // SSL_set_tlsext_host_name, without the macro's C cast.
        SSL_ctrl(n.ssl.get(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(host.c_str())) != 1) {
      FailSetUp();
    }
  }
  CHandle<BIO, BIO_free> from_network(BIO_new(BIO_s_mem()));
  CHandle<BIO, BIO_free> to_network(BIO_new(BIO_s_mem()));
  if (!from_network || !to_network) FailSetUp();
  n.from_network = from_network.get();
  n.to_network = to_network.get();
  SSL_set_bio(n.ssl.get(), from_network.release(), to_network.release());
  SSL_set_connect_state(n.ssl.get());
}

TlsSession::~TlsSession() = default;

bool TlsSession::Handshake() {
  Native& n = *native_;
  ERR_clear_error();
  const int result = SSL_do_handshake(n.ssl.get());
  if (result == 1) return true;
  if (SSL_get_error(n.ssl.get(), result) == SSL_ERROR_WANT_READ) return false;
  const long verdict = SSL_get_verify_result(n.ssl.get());
  const std::string reason =
      verdict != X509_V_OK ? n.peer + "'s certificate is not valid for " + n.host + ": " +
                                 X509_verify_cert_error_string(verdict)
                           : "the TLS handshake with " + n.peer + " failed: " + OpenSslErrorText();
  ERR_clear_error();
  throw TlsError(reason);
}

void TlsSession::Feed(std::string_view received) {
  if (BIO_write(native_->from_network, received.data(), static_cast<int>(received.size())) !=
      static_cast<int>(received.size())) {
    throw TlsError("TLS failure: " + OpenSslErrorText());
  }
}

std::string TlsSession::TakeOutgoing() {
  std::string outgoing;
  std::array<char, 16384> buffer{};
  while (BIO_ctrl_pending(native_->to_network) > 0) {
    const int taken = BIO_read(native_->to_network, buffer.data(), static_cast<int>(buffer.size()));
    if (taken <= 0) throw TlsError("TLS failure: " + OpenSslErrorText());
    outgoing.append(buffer.data(), static_cast<std::size_t>(taken));
  }
  return outgoing;
}

void TlsSession::Encrypt(std::string_view plain) {
  while (!plain.empty()) {
    ERR_clear_error();
    const int chunk = static_cast<int>(std::min(plain.size(), kMaxRecordPlain));
    const int written = SSL_write(native_->ssl.get(), plain.data(), chunk);
    if (written <= 0) throw TlsError("TLS failure while writing: " + OpenSslErrorText());
    plain.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string TlsSession::Decrypt() {
  Native& n = *native_;
  std::array<char, 4096> buffer{};
  ERR_clear_error();
  const int read = SSL_read(n.ssl.get(), buffer.data(), static_cast<int>(buffer.size()));
  if (read > 0) return std::string(buffer.data(), static_cast<std::size_t>(read));
  const int error = SSL_get_error(n.ssl.get(), read);
  if (error == SSL_ERROR_WANT_READ) return {};
  if (error == SSL_ERROR_ZERO_RETURN) throw TlsError(n.peer + " closed the connection");
  throw TlsError("TLS failure while reading: " + OpenSslErrorText());
}

}  // namespace vantrel::platform
