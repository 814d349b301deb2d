#include "platform/http_connection.h"

// winsock2.h must come before windows.h (through win32_text.h).
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/win32/win32_text.h"

#include <chrono>
#include <cstdlib>

namespace vantrel::platform {

using std::chrono::milliseconds;

const bool kSocketArrivesConnected = false;

// libcurl connects the socket and watches the stop request while it does.
curl_socket_t OpenTcpSocket(const curl_sockaddr& address, milliseconds, const StopRequest*, bool&,
                            std::string& error) noexcept {
  // Not inherited by programs the service may start.
  const SOCKET socket = ::WSASocketW(address.family, address.socktype, address.protocol, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) {
    error =
        "Cannot open a socket: " + Win32ErrorText(static_cast<unsigned long>(::WSAGetLastError()));
    return CURL_SOCKET_BAD;
  }
  return socket;
}

// Windows keeps no time of the last arrival for a program to ask; the read time-out then
// counts from the last bytes libcurl handed over.
std::optional<milliseconds> SinceLastArrival(curl_socket_t) noexcept { return std::nullopt; }

CURLcode UseTrustedRoots(CURL* easy, std::string*) {
  // Schannel checks against the system's store; SSL_CERT_FILE, when set, replaces it with the
  // roots in that file. A revocation list that cannot be fetched does not fail the request
  // (the Linux client checks none), a certificate known to be revoked does.
  if (CURLcode result = curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS,
                                         static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
      result != CURLE_OK) {
    return result;
  }
  const char* file = std::getenv("SSL_CERT_FILE");
  return curl_easy_setopt(
      easy, CURLOPT_CAINFO,
      file != nullptr && *file != '\0' ? file : static_cast<const char*>(nullptr));
}

}  // namespace vantrel::platform
