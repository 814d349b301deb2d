#include "platform/http/http_connection.h"

// winsock2.h must come before windows.h (through win32_text.h).
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/system/win32/win32_text.h"

// The security headers build on windows.h.
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

#include <chrono>
#include <cstdlib>

#include "platform/net/win32/certificate_chain.h"

namespace vantrel::platform {

using std::chrono::milliseconds;

namespace {

// Runs once the connection and its handshake stand, before the request is sent: Schannel
// cannot be told a chain depth, so the chain is built again here and counted. libcurl has
// already checked it against the trusted roots and the host name.
int CheckChainDepth(void* data, char*, char*, int, int) noexcept {
  auto& check = *static_cast<TrustCheck*>(data);
  curl_tlssessioninfo* session = nullptr;
  if (curl_easy_getinfo(check.easy, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK ||
      session == nullptr || session->backend != CURLSSLBACKEND_SCHANNEL ||
      session->internals == nullptr) {
    return CURL_PREREQFUNC_OK;  // plain HTTP
  }
  const CERT_CONTEXT* raw = nullptr;
  if (::QueryContextAttributesW(static_cast<CtxtHandle*>(session->internals),
                                SECPKG_ATTR_REMOTE_CERT_CONTEXT, &raw) != SEC_E_OK ||
      raw == nullptr) {
    check.error = {ErrorCode::Tls,
                   "SSL certificate problem: the server's certificate cannot be read"};
    return CURL_PREREQFUNC_ABORT;
  }
  const CertificateOwner certificate(raw);
  const ChainOwner chain = ServerChain(*certificate);
  if (!chain) {
    check.error = {ErrorCode::Tls, "SSL certificate problem: " + Win32ErrorText(::GetLastError())};
    return CURL_PREREQFUNC_ABORT;
  }
  if (IntermediateCount(*chain) > kMaxIntermediates) {
    check.error = {ErrorCode::Tls, "SSL certificate problem: certificate chain too long"};
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

}  // namespace

const bool kSocketArrivesConnected = false;

// libcurl connects the socket and watches the stop request while it does.
curl_socket_t OpenTcpSocket(const curl_sockaddr& address, milliseconds, const StopRequest*,
                            Error& error) noexcept {
  // Not inherited by programs the service may start.
  const SOCKET socket = ::WSASocketW(address.family, address.socktype, address.protocol, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) {
    error = {
        ErrorCode::System,
        "Cannot open a socket: " + Win32ErrorText(static_cast<unsigned long>(::WSAGetLastError()))};
    return CURL_SOCKET_BAD;
  }
  return socket;
}

bool TcpConnected(curl_socket_t socket) noexcept {
  sockaddr_storage peer{};
  int length = sizeof peer;
  return ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

std::string PeerText(const curl_sockaddr& address) {
  char host[NI_MAXHOST] = {};
  char port[NI_MAXSERV] = {};
  if (::getnameinfo(&address.addr, static_cast<int>(address.addrlen), host, sizeof host, port,
                    sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "the server";
  }
  return std::string(host) + " port " + port;
}

// Windows keeps no time of the last arrival for a program to ask; the read time-out then
// counts from the last bytes libcurl handed over.
std::optional<milliseconds> SinceLastArrival(curl_socket_t) noexcept { return std::nullopt; }

CURLcode UseTrustedRoots(TrustCheck& check) {
  CURL* const easy = check.easy;
  // Schannel checks against the system's store; VANTREL_CA_FILE, when set, replaces it with the
  // roots in that file. The generic SSL_CERT_FILE is not read: other software sets it
  // machine-wide, and it would silently replace the system's roots here. A revocation list that
  // cannot be fetched does not fail the request (the Linux client checks none), a certificate known
  // to be revoked does.
  if (CURLcode result = curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS,
                                         static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
      result != CURLE_OK) {
    return result;
  }
  if (CURLcode result = curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, CheckChainDepth);
      result != CURLE_OK) {
    return result;
  }
  if (CURLcode result = curl_easy_setopt(easy, CURLOPT_PREREQDATA, &check); result != CURLE_OK) {
    return result;
  }
  const char* file = std::getenv("VANTREL_CA_FILE");
  return curl_easy_setopt(
      easy, CURLOPT_CAINFO,
      file != nullptr && *file != '\0' ? file : static_cast<const char*>(nullptr));
}

}  // namespace vantrel::platform
