#include "tests/support/http_server.h"

// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "tests/support/http_exchange.h"

// The scripted server on Winsock, plain HTTP only: the https peers of the tests are made with
// OpenSSL, which the Windows build does not have.
namespace vantrel::test {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Sockets are polled in slices this long, so that a stop is seen soon.
constexpr milliseconds kSlice{20};

struct Winsock {
  Winsock() {
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  }
};

void EnsureWinsock() { static const Winsock winsock; }

class Socket {
 public:
  explicit Socket(SOCKET socket = INVALID_SOCKET) : socket_(socket) {}
  Socket(Socket&& other) noexcept : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}
  Socket& operator=(Socket&& other) noexcept {
    std::swap(socket_, other.socket_);
    return *this;
  }
  ~Socket() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
  }
  SOCKET Get() const { return socket_; }

 private:
  SOCKET socket_;
};

Socket LoopbackSocket(bool ipv6) {
  EnsureWinsock();
  Socket socket(::WSASocketW(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                             WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
  if (socket.Get() == INVALID_SOCKET) throw std::runtime_error("test server: socket failed");
  int bound = -1;
  if (ipv6) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    bound = ::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound = ::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  if (bound != 0) throw std::runtime_error("test server: bind failed");
  return socket;
}

std::uint16_t LocalPort(SOCKET socket) {
  sockaddr_storage address{};
  int length = sizeof address;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("test server: getsockname failed");
  return address.ss_family == AF_INET6
             ? ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port)
             : ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

// True when `socket` is readable (or, with `write`, writable) within one slice.
bool Ready(SOCKET socket, bool write = false) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket, &set);
  timeval wait{0, static_cast<long>(kSlice.count() * 1000)};
  return ::select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &wait) > 0;
}

bool Readable(SOCKET socket) { return Ready(socket); }

// At most this much goes to one send: a blocking send of more waits under Wine until all of
// it is taken, also after the client has gone, and the server could then never stop.
constexpr std::size_t kSendPiece = 64 * 1024;

class Connection : public HttpConnection {
 public:
  Connection(SOCKET socket, const std::atomic<bool>& stopping, std::atomic<std::uint64_t>& counter)
      : socket_(socket), stopping_(stopping), counter_(counter) {}

  long Read(char* buffer, std::size_t size) override {
    while (!stopping_) {
      if (Readable(socket_)) return ::recv(socket_, buffer, static_cast<int>(size), 0);
    }
    return -1;
  }

  bool Write(std::string_view data) override {
    while (!data.empty()) {
      if (stopping_) return false;
      if (!Ready(socket_, true)) continue;
      const int written =
          ::send(socket_, data.data(), static_cast<int>(std::min(data.size(), kSendPiece)), 0);
      if (written <= 0) return false;
      counter_ += static_cast<std::uint64_t>(written);
      data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }

  bool StoppedWithin(milliseconds pause) override {
    const Clock::time_point end = Clock::now() + pause;
    while (!stopping_) {
      if (Clock::now() >= end) return false;
      std::this_thread::sleep_for(std::min<Clock::duration>(kSlice, end - Clock::now()));
    }
    return true;
  }

  void WaitUntilClosed() override {
    char byte = 0;
    while (!stopping_) {
      if (Readable(socket_) && ::recv(socket_, &byte, 1, 0) <= 0) return;
    }
  }

 private:
  SOCKET socket_;
  const std::atomic<bool>& stopping_;
  std::atomic<std::uint64_t>& counter_;
};

}  // namespace

struct HttpServer::Impl {
  HttpServerOptions options;
  Socket listener;
  std::atomic<bool> stopping{false};
  std::uint16_t port = 0;

  mutable std::mutex mutex;
  mutable std::condition_variable recorded;
  std::map<std::string, HttpReply> replies;
  std::vector<RecordedRequest> requests;
  std::list<std::thread> handlers;
  std::atomic<std::uint64_t> bytes_sent{0};
  std::thread acceptor;

  void Accept();
  void Serve(Socket socket);
};

void HttpServer::Impl::Accept() {
  const Clock::time_point end = Clock::now() + options.lifetime;
  while (!stopping && Clock::now() < end) {
    if (!Readable(listener.Get())) continue;
    Socket accepted(::accept(listener.Get(), nullptr, nullptr));
    if (accepted.Get() == INVALID_SOCKET) continue;
    const std::lock_guard lock(mutex);
    handlers.emplace_back(
        [this, socket = std::move(accepted)]() mutable { Serve(std::move(socket)); });
  }
  stopping = true;
}

void HttpServer::Impl::Serve(Socket socket) {
  Connection connection(socket.Get(), stopping, bytes_sent);
  std::optional<RecordedRequest> request = ReadRequest(connection);
  if (!request) return;
  const std::string path = request->target.substr(0, request->target.find('?'));
  HttpReply reply;
  {
    const std::lock_guard lock(mutex);
    requests.push_back(std::move(*request));
    const auto found = replies.find(path);
    if (found != replies.end()) {
      reply = found->second;
    } else {
      reply.status = 404;
      reply.body = "not found";
    }
  }
  recorded.notify_all();
  Answer(connection, reply);
  ::shutdown(socket.Get(), SD_SEND);
}

HttpServer::HttpServer(HttpServerOptions options) : impl_(std::make_unique<Impl>()) {
  if (options.tls) throw std::logic_error("test server: no https peer in the Windows build");
  impl_->options = options;
  impl_->listener = LoopbackSocket(options.ipv6);
  if (::listen(impl_->listener.Get(), 64) != 0)
    throw std::runtime_error("test server: listen failed");
  impl_->port = LocalPort(impl_->listener.Get());
  impl_->acceptor = std::thread([impl = impl_.get()] { impl->Accept(); });
}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Stop() {
  impl_->stopping = true;
  if (impl_->acceptor.joinable()) impl_->acceptor.join();
  // The acceptor has ended, so no handler is added any more.
  for (auto& handler : impl_->handlers) {
    if (handler.joinable()) handler.join();
  }
}

void HttpServer::Script(const std::string& path, HttpReply reply) {
  const std::lock_guard lock(impl_->mutex);
  impl_->replies[path] = std::move(reply);
}

std::uint16_t HttpServer::Port() const { return impl_->port; }

std::string HttpServer::Url(std::string_view path) const {
  return std::string("http://") + (impl_->options.ipv6 ? "[::1]" : "127.0.0.1") + ":" +
         std::to_string(impl_->port) + std::string(path);
}

std::vector<RecordedRequest> HttpServer::Requests() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

bool HttpServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->recorded.wait_for(lock, timeout, [&] { return impl_->requests.size() >= count; });
}

std::uint64_t HttpServer::BytesSent() const { return impl_->bytes_sent; }

std::uint16_t RefusingPort(bool ipv6) {
  const Socket socket = LoopbackSocket(ipv6);
  return LocalPort(socket.Get());
}

}  // namespace vantrel::test
