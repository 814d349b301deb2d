#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "common/ascii.h"
#include "platform/http/http_connection.h"
#include "platform/net/tcp_socket.h"
#include "platform/system/c_handle.h"
#include "platform/system/detached_call.h"

namespace vantrel::platform {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kAcceptHeader =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
// TLS 1.0 up to TLS 1.2, as far as the system's TLS settings allow.
constexpr long kTlsLowest = CURL_SSLVERSION_TLSv1_0;
constexpr long kTlsHighest = CURL_SSLVERSION_MAX_TLSv1_2;
constexpr long kTlsVersions = kTlsLowest | kTlsHighest;
// How long one wait inside the transfer loop may last at most, so that the read deadline is
// checked even when curl has nothing to say.
constexpr milliseconds kMaxPollWait{1000};

// A failed step of setting up or driving the transfer; Get turns it into the request's error.
// Unless said otherwise, the request could not be set up (System).
class TransferError : public std::runtime_error {
 public:
  explicit TransferError(const std::string& message, ErrorCode code = ErrorCode::System)
      : std::runtime_error(message), code_(code) {}
  explicit TransferError(const Error& error) : TransferError(error.message, error.code) {}

  Error AsError() const { return {code_, what()}; }

 private:
  ErrorCode code_;
};

// The kind of failure each libcurl result stands for, where the transfer's own record does
// not say more; any result not listed is System.
struct CurlResultKind {
  CURLcode result;
  ErrorCode code;
};
constexpr CurlResultKind kCurlResultKinds[] = {
    // The whole request, or libcurl's bound on connecting and the handshake, ran out.
    {CURLE_OPERATION_TIMEDOUT, ErrorCode::Timeout},
    // No address for the name, no connection, or the connection broke off mid-answer.
    {CURLE_COULDNT_RESOLVE_HOST, ErrorCode::Network},
    {CURLE_COULDNT_CONNECT, ErrorCode::Network},
    {CURLE_SEND_ERROR, ErrorCode::Network},
    {CURLE_RECV_ERROR, ErrorCode::Network},
    {CURLE_GOT_NOTHING, ErrorCode::Network},
    {CURLE_PARTIAL_FILE, ErrorCode::Network},
    // The TLS handshake failed, or the server's certificate was refused.
    {CURLE_PEER_FAILED_VERIFICATION, ErrorCode::Tls},
    {CURLE_SSL_CONNECT_ERROR, ErrorCode::Tls},
    {CURLE_SSL_ENGINE_NOTFOUND, ErrorCode::Tls},
    {CURLE_SSL_ENGINE_SETFAILED, ErrorCode::Tls},
    {CURLE_SSL_CERTPROBLEM, ErrorCode::Tls},
    {CURLE_SSL_CIPHER, ErrorCode::Tls},
    {CURLE_SSL_ENGINE_INITFAILED, ErrorCode::Tls},
    {CURLE_SSL_CACERT_BADFILE, ErrorCode::Tls},
    {CURLE_SSL_SHUTDOWN_FAILED, ErrorCode::Tls},
    {CURLE_SSL_CRL_BADFILE, ErrorCode::Tls},
    {CURLE_SSL_ISSUER_ERROR, ErrorCode::Tls},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, ErrorCode::Tls},
    {CURLE_SSL_INVALIDCERTSTATUS, ErrorCode::Tls},
    {CURLE_SSL_CLIENTCERT, ErrorCode::Tls},
    // The server answered, but not in HTTP/1.x as the client reads it.
    {CURLE_WEIRD_SERVER_REPLY, ErrorCode::Protocol},
    {CURLE_BAD_CONTENT_ENCODING, ErrorCode::Protocol},
    // The URL cannot be parsed. (A scheme other than http and https is told apart below.)
    {CURLE_URL_MALFORMAT, ErrorCode::InvalidInput},
};

using EasyHandle = CHandle<CURL, curl_easy_cleanup>;
using UrlHandle = CHandle<CURLU, curl_url_cleanup>;
using CurlText = CHandle<char, curl_free>;
using MultiHandle = CHandle<CURLM, curl_multi_cleanup>;
using HeaderList = CHandle<curl_slist, curl_slist_free_all>;

// Keeps an easy handle attached to a multi handle for the length of one transfer.
class Attachment {
 public:
  Attachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK)
      throw TransferError("HTTP: cannot start the request");
  }
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;
  ~Attachment() { curl_multi_remove_handle(multi_, easy_); }

 private:
  CURLM* multi_;
  CURL* easy_;
};

// libcurl is set up once per process, by the first request, so that an idle service never
// pays for it.
void EnsureLibrary() {
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK)
    throw TransferError(std::string("HTTP: cannot initialise libcurl: ") +
                        curl_easy_strerror(init));
}

// Where a URL goes: the text libcurl gets, and the address family of the connection.
struct Route {
  std::string url;
  bool ipv6 = false;
};

// The bracket rule. "[name]" becomes "name" in the URL, so that the name is resolved (IPv6
// only) and libcurl writes it into the Host header without brackets, a non-default port
// after it; an IPv6 literal keeps its brackets.
Route RouteFor(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  const std::size_t authority = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const std::size_t authority_end = std::min(url.find_first_of("/?#", authority), url.size());
  const std::size_t at = url.substr(authority, authority_end - authority).rfind('@');
  const std::size_t host = at == std::string_view::npos ? authority : authority + at + 1;
  const std::size_t open = url.find('[', host);
  if (open >= authority_end) return {std::string(url), false};
  const std::size_t close = url.find(']', open + 1);
  if (close >= authority_end) return {std::string(url), false};
  const std::string_view inner = url.substr(open + 1, close - open - 1);
  if (inner.find(':') != std::string_view::npos) return {std::string(url), true};
  std::string rewritten(url.substr(0, open));
  rewritten += inner;
  rewritten += url.substr(close + 1);
  return {std::move(rewritten), true};
}

// The host name and port a request to `url` must look up; none for an address literal, for
// localhost (libcurl answers both itself, without asking a name server) and for a URL
// libcurl will refuse anyway.
std::optional<std::pair<std::string, std::string>> NameToLookUp(const std::string& url) {
  const UrlHandle parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  char* host_text = nullptr;
  char* port_text = nullptr;
  const CURLUcode got_host = curl_url_get(parsed.get(), CURLUPART_HOST, &host_text, 0);
  const CurlText host_owner(host_text);
  const CURLUcode got_port =
      curl_url_get(parsed.get(), CURLUPART_PORT, &port_text, CURLU_DEFAULT_PORT);
  const CurlText port_owner(port_text);
  if (got_host != CURLUE_OK || got_port != CURLUE_OK) return std::nullopt;
  std::string host(host_text);
  const std::string lower = AsciiLowered(host);
  const bool literal =
      host.starts_with('[') || lower.find_first_not_of("0123456789.") == std::string::npos;
  if (literal || lower == "localhost" || lower.ends_with(".localhost")) return std::nullopt;
  return std::make_pair(std::move(host), std::string(port_text));
}

// What the callbacks of one transfer share.
struct Transfer {
  CURL* easy = nullptr;
  milliseconds connect_timeout{};
  milliseconds read_timeout{};
  milliseconds total_timeout{};
  const StopRequest* stop = nullptr;
  Clock::time_point start = Clock::now();
  bool total_timed_out = false;
  bool stopped = false;
  // Set once the final answer's header block has ended.
  bool headers_done = false;
  // Set once the TCP connection stands; from then on every wait for data is bounded.
  bool connected = false;
  curl_socket_t socket = CURL_SOCKET_BAD;
  // Where libcurl connects the socket: when it was opened, and for which server.
  Clock::time_point opened;
  std::string peer;
  bool connect_timed_out = false;
  Clock::time_point last_data;
  bool read_timed_out = false;
  std::string status_line;
  bool status_refused = false;
  std::string body;
  bool body_too_large = false;
  Error connect_error;
  TrustCheck trust;
  char curl_error[CURL_ERROR_SIZE] = {};
};

// How long one wait may last before the stop request is looked at again.
milliseconds WaitSlice(const Transfer& transfer) {
  return transfer.stop != nullptr ? kStopPollInterval : kMaxPollWait;
}

bool StopRequested(Transfer& transfer) {
  if (transfer.stop != nullptr && transfer.stop->Requested()) transfer.stopped = true;
  return transfer.stopped;
}

// libcurl's connect time-out would also cover the TLS handshake; the connect time-out here is
// for the TCP connection alone, so the socket is connected here and handed over connected
// where the system allows it. Elsewhere Perform watches libcurl connect it.
curl_socket_t OpenSocket(void* data, curlsocktype purpose, curl_sockaddr* address) noexcept {
  auto& transfer = *static_cast<Transfer*>(data);
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
  const curl_socket_t socket =
      OpenTcpSocket(*address, transfer.connect_timeout, transfer.stop, transfer.connect_error);
  if (socket == CURL_SOCKET_BAD) {
    if (transfer.connect_error.code == ErrorCode::Stopped) transfer.stopped = true;
    return socket;
  }
  transfer.connected = kSocketArrivesConnected;
  transfer.opened = Clock::now();
  transfer.last_data = transfer.opened;
  transfer.socket = socket;
  if (!kSocketArrivesConnected) {
    try {
      transfer.peer = PeerText(*address);
    } catch (const std::bad_alloc&) {
      transfer.peer.clear();
    }
  }
  return socket;
}

// Where libcurl connects the socket: marks the TCP connection once it stands, from when the
// read time-out counts, and fails the transfer when it does not stand within the connect
// time-out. Returns how long the next wait may last at most.
std::optional<milliseconds> WatchTcpConnect(Transfer& transfer) {
  if (transfer.connected || transfer.socket == CURL_SOCKET_BAD) return kMaxPollWait;
  if (TcpConnected(transfer.socket)) {
    transfer.connected = true;
    transfer.last_data = Clock::now();
    return kMaxPollWait;
  }
  const auto left =
      std::chrono::ceil<milliseconds>(transfer.opened + transfer.connect_timeout - Clock::now());
  if (left.count() <= 0) {
    transfer.connect_timed_out = true;
    return std::nullopt;
  }
  return left;
}

// libcurl hands over header bytes only once a whole line is in, so a status line or header
// sent one byte at a time would look like silence; the system knows when data last came.
void NoteArrivals(Transfer& transfer) {
  if (transfer.socket == CURL_SOCKET_BAD) return;
  const std::optional<milliseconds> since = SinceLastArrival(transfer.socket);
  if (!since) return;
  const Clock::time_point arrived = Clock::now() - *since;
  if (arrived > transfer.last_data) transfer.last_data = arrived;
}

int SocketAlreadyConnected(void*, curl_socket_t, curlsocktype) noexcept {
  return CURL_SOCKOPT_ALREADY_CONNECTED;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  transfer.last_data = Clock::now();
  if (line.starts_with("HTTP/")) {
    transfer.status_line = WithoutLineEnd(line);
  } else if (WithoutLineEnd(line).empty()) {
    long code = 0;
    if (curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) return 0;
    if (code >= 200) transfer.headers_done = true;
    // The body of a failed answer is of no use: stop before it is read. Interim (1xx)
    // answers are followed by the real one.
    if (code >= 300) {
      transfer.status_refused = true;
      return 0;
    }
  }
  return line.size();
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer.last_data = Clock::now();
  if (length > HttpClient::kMaxBodyBytes - transfer.body.size()) {
    transfer.body_too_large = true;
    return 0;
  }
  transfer.body.append(data, length);
  return length;
}

template <typename Value>
void SetOption(CURL* easy, CURLoption option, Value value) {
  const CURLcode result = curl_easy_setopt(easy, option, value);
  if (result != CURLE_OK)
    throw TransferError(std::string("HTTP: cannot set up the request: ") +
                        curl_easy_strerror(result));
}

HeaderList AppendHeader(HeaderList list, const std::string& header) {
  curl_slist* longer = curl_slist_append(list.get(), header.c_str());
  if (longer == nullptr) throw TransferError("HTTP: cannot set up the request headers");
  static_cast<void>(list.release());
  return HeaderList(longer);
}

// Drives the transfer and bounds every wait for data by the read time-out. Returns libcurl's
// result, or CURLE_OPERATION_TIMEDOUT with `read_timed_out` set.
CURLcode Perform(CURLM* multi, Transfer& transfer) {
  const Attachment attachment(multi, transfer.easy);
  int running = 1;
  for (;;) {
    const CURLMcode step = curl_multi_perform(multi, &running);
    if (step != CURLM_OK) throw TransferError(std::string("HTTP: ") + curl_multi_strerror(step));
    if (running == 0) break;
    if (StopRequested(transfer)) return CURLE_ABORTED_BY_CALLBACK;
    const auto total_left =
        std::chrono::ceil<milliseconds>(transfer.start + transfer.total_timeout - Clock::now());
    if (total_left.count() <= 0) {
      transfer.total_timed_out = true;
      return CURLE_OPERATION_TIMEDOUT;
    }
    const std::optional<milliseconds> connect_left = WatchTcpConnect(transfer);
    if (!connect_left) return CURLE_OPERATION_TIMEDOUT;
    milliseconds wait = std::min({WaitSlice(transfer), total_left, *connect_left});
    if (transfer.connected) {
      NoteArrivals(transfer);
      const auto left = std::chrono::ceil<milliseconds>(transfer.last_data + transfer.read_timeout -
                                                        Clock::now());
      if (left.count() <= 0) {
        transfer.read_timed_out = true;
        return CURLE_OPERATION_TIMEDOUT;
      }
      wait = std::min(wait, left);
    }
    const CURLMcode poll =
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    if (poll != CURLM_OK) throw TransferError(std::string("HTTP: ") + curl_multi_strerror(poll));
  }
  int left_in_queue = 0;
  for (CURLMsg* message = curl_multi_info_read(multi, &left_in_queue); message != nullptr;
       message = curl_multi_info_read(multi, &left_in_queue)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == transfer.easy)
      return message->data.result;
  }
  throw TransferError("HTTP: the request ended without a result");
}

// The kind of failure libcurl's `result` stands for in `transfer`.
ErrorCode CurlResultCode(const Transfer& transfer, CURLcode result) {
  // Before any connection, the URL's scheme is not http or https; after, the answer is not
  // HTTP/1.x (a status line libcurl cannot read).
  if (result == CURLE_UNSUPPORTED_PROTOCOL) {
    return transfer.socket == CURL_SOCKET_BAD ? ErrorCode::InvalidInput : ErrorCode::Protocol;
  }
  for (const CurlResultKind& kind : kCurlResultKinds) {
    if (kind.result == result) return kind.code;
  }
  return ErrorCode::System;
}

// Why the transfer failed, in words for the log; none when it succeeded.
Error Failure(const Transfer& transfer, CURLcode result, long code) {
  if (transfer.stopped) return {ErrorCode::Stopped, kAbandonedText};
  if (transfer.total_timed_out)
    return {ErrorCode::Timeout, "Request timed out: no complete answer within " +
                                    std::to_string(transfer.total_timeout.count()) + " ms"};
  if (transfer.read_timed_out)
    return {ErrorCode::Timeout,
            "Read timed out: no data for " + std::to_string(transfer.read_timeout.count()) + " ms"};
  if (transfer.connect_timed_out)
    return {ErrorCode::Timeout,
            "Connection to " + (transfer.peer.empty() ? "the server" : transfer.peer) +
                " timed out after " + std::to_string(transfer.connect_timeout.count()) + " ms"};
  if (transfer.status_refused) return {ErrorCode::Protocol, transfer.status_line};
  if (transfer.body_too_large)
    return {ErrorCode::Protocol,
            "Response body larger than " + std::to_string(HttpClient::kMaxBodyBytes) + " bytes"};
  if (result == CURLE_COULDNT_CONNECT && transfer.connect_error) return transfer.connect_error;
  if (transfer.trust.error) return transfer.trust.error;
  // libcurl refuses a header or status line beyond its limit as if memory had run out.
  if (result == CURLE_OUT_OF_MEMORY && transfer.connected && !transfer.headers_done)
    return {ErrorCode::Protocol, "Response header too long: a status or header line beyond 100 KB"};
  if (result != CURLE_OK)
    return {CurlResultCode(transfer, result),
            transfer.curl_error[0] != '\0' ? transfer.curl_error : curl_easy_strerror(result)};
  if (code < 200 || code > 299) return {ErrorCode::Protocol, transfer.status_line};
  return {};
}

// libcurl's own name lookup cannot be left behind: cleaning up after it waits until the lookup
// ends, which a name server that never answers drags out for as long as the system's
// resolver allows, far beyond a stop or the request's bound. So the name is looked up here,
// on a thread that a stop or the bound leaves behind, and libcurl is handed the addresses.
// Returns the list that hands them over (it must outlive the transfer); null when libcurl needs
// no lookup. Throws TransferError when no address was found in time.
HeaderList LookUpForLibcurl(const std::string& url, bool ipv6, Transfer& transfer) {
  const auto name = NameToLookUp(url);
  if (!name) return nullptr;
  const auto& [host, port] = *name;
  const auto next_wait = [&transfer] {
    if (StopRequested(transfer)) throw TransferError(Failure(transfer, CURLE_OK, 0));
    const auto total_left =
        std::chrono::ceil<milliseconds>(transfer.start + transfer.total_timeout - Clock::now());
    if (total_left.count() <= 0) {
      transfer.total_timed_out = true;
      throw TransferError(Failure(transfer, CURLE_OK, 0));
    }
    return std::min(WaitSlice(transfer), total_left);
  };
  const TcpLookup lookup = WaitForDetachedCall(
      [host, port, ipv6] {
        return LookUpTcp(host, port, ipv6 ? TcpFamily::IPv6 : TcpFamily::IPv4);
      },
      next_wait);
  std::string addresses;
  for (const TcpAddress& address : lookup.addresses) {
    const std::string text = NumericAddress(address);
    if (text.empty()) continue;
    if (!addresses.empty()) addresses += ',';
    addresses += text.find(':') == std::string::npos ? text : "[" + text + "]";
  }
  if (addresses.empty()) {
    throw TransferError("Could not resolve host: " + host +
                            (lookup.error ? " (" + lookup.error.message + ")" : std::string()),
                        ErrorCode::Network);
  }
  return AppendHeader(nullptr, host + ":" + port + ":" + addresses);
}

}  // namespace

void HttpClient::ResetRequest() {
  connection_.clear();
  basic_authentication_ = false;
  username_.clear();
  password_.clear();
}

void HttpClient::SetConnectionHeader(std::string_view value) { connection_ = value; }

void HttpClient::SetConnectTimeout(std::chrono::milliseconds timeout) {
  connect_timeout_ = timeout;
}

void HttpClient::SetReadTimeout(std::chrono::milliseconds timeout) { read_timeout_ = timeout; }

void HttpClient::SetTotalTimeout(std::chrono::milliseconds timeout) { total_timeout_ = timeout; }

void HttpClient::SetBasicAuthentication(std::string_view username, std::string_view password) {
  basic_authentication_ = true;
  username_ = username;
  password_ = password;
}

HttpResponse HttpClient::Get(std::string_view url) {
  HttpResponse response;
  try {
    EnsureLibrary();
    const Route route = RouteFor(url);
    // Declared before the handles that point at them, so that they outlive the handles.
    Transfer transfer;
    transfer.connect_timeout = connect_timeout_;
    transfer.read_timeout = read_timeout_;
    transfer.total_timeout = total_timeout_;
    transfer.stop = stop_;
    if (StopRequested(transfer)) throw TransferError(Failure(transfer, CURLE_OK, 0));
    const HeaderList resolved = LookUpForLibcurl(route.url, route.ipv6, transfer);
    HeaderList headers = AppendHeader(nullptr, kAcceptHeader);
    if (!connection_.empty())
      headers = AppendHeader(std::move(headers), "Connection: " + connection_);
    const EasyHandle easy(curl_easy_init());
    const MultiHandle multi(curl_multi_init());
    if (!easy || !multi) throw TransferError("HTTP: cannot create a request");
    transfer.easy = easy.get();

    CURL* const handle = easy.get();
    SetOption(handle, CURLOPT_ERRORBUFFER, transfer.curl_error);
    SetOption(handle, CURLOPT_URL, route.url.c_str());
    SetOption(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    SetOption(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    SetOption(handle, CURLOPT_IPRESOLVE,
              static_cast<long>(route.ipv6 ? CURL_IPRESOLVE_V6 : CURL_IPRESOLVE_V4));
    // An empty proxy also overrules the proxy environment variables.
    SetOption(handle, CURLOPT_PROXY, "");
    if (resolved) SetOption(handle, CURLOPT_RESOLVE, resolved.get());
    SetOption(handle, CURLOPT_FOLLOWLOCATION, 0L);
    SetOption(handle, CURLOPT_FORBID_REUSE, 1L);
    SetOption(handle, CURLOPT_USERAGENT, kUserAgent);
    SetOption(handle, CURLOPT_HTTPHEADER, headers.get());
    if (basic_authentication_) {
      SetOption(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
      SetOption(handle, CURLOPT_USERNAME, username_.c_str());
      SetOption(handle, CURLOPT_PASSWORD, password_.c_str());
    }
    SetOption(handle, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
    SetOption(handle, CURLOPT_OPENSOCKETDATA, &transfer);
    if (kSocketArrivesConnected) {
      SetOption(handle, CURLOPT_SOCKOPTFUNCTION, SocketAlreadyConnected);
    }
    // Bounds name resolution, connection and TLS handshake together; each of them is also
    // bounded on its own (the connect and the read time-out).
    SetOption(handle, CURLOPT_CONNECTTIMEOUT_MS,
              static_cast<long>((connect_timeout_ + read_timeout_).count()));
    SetOption(handle, CURLOPT_HEADERFUNCTION, OnHeader);
    SetOption(handle, CURLOPT_HEADERDATA, &transfer);
    SetOption(handle, CURLOPT_WRITEFUNCTION, OnBody);
    SetOption(handle, CURLOPT_WRITEDATA, &transfer);
    SetOption(handle, CURLOPT_SSLVERSION, kTlsVersions);
    SetOption(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    SetOption(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    transfer.trust.easy = handle;
    if (const CURLcode trust = UseTrustedRoots(transfer.trust); trust != CURLE_OK) {
      throw TransferError(std::string("HTTP: cannot set up the request: ") +
                          curl_easy_strerror(trust));
    }

    const CURLcode result = Perform(multi.get(), transfer);
    long code = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) code = 0;
    response.status = static_cast<int>(code);

    response.error = Failure(transfer, result, code);
    if (response.success()) response.body = std::move(transfer.body);
  } catch (const TransferError& error) {
    response.error = error.AsError();
  }
  return response;
}

}  // namespace vantrel::platform
