#include "tests/support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/system/c_handle.h"
#include "tests/support/http_exchange.h"

namespace vantrel::test {

namespace {

using Clock = std::chrono::steady_clock;
using platform::UniqueFd;

// ---- Certificates ---------------------------------------------------------------------

using platform::CHandle;
using KeyPtr = CHandle<EVP_PKEY, EVP_PKEY_free>;
using CertificatePtr = CHandle<X509, X509_free>;
using ExtensionPtr = CHandle<X509_EXTENSION, X509_EXTENSION_free>;
using BioPtr = CHandle<BIO, BIO_free>;
using SslContextPtr = CHandle<SSL_CTX, SSL_CTX_free>;
using SslPtr = CHandle<SSL, SSL_free>;

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what + " failed");
}

struct Issued {
  KeyPtr key;
  CertificatePtr certificate;
};

constexpr const char* kServerNames = "DNS:localhost,IP:127.0.0.1,IP:::1";

// Certificate number `serial` for `name`, signed by `issuer` (self-signed when null).
// `alt_names` empty makes a CA.
Issued Issue(long serial, const char* name, const Issued* issuer, const char* alt_names) {
  Issued issued;
  issued.key.reset(EVP_EC_gen("P-256"));
  Require(issued.key != nullptr, "key generation");
  issued.certificate.reset(X509_new());
  X509* certificate = issued.certificate.get();
  Require(certificate != nullptr, "X509_new");
  Require(X509_set_version(certificate, X509_VERSION_3) == 1, "X509_set_version");
  Require(ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial) == 1, "serial");
  Require(X509_gmtime_adj(X509_getm_notBefore(certificate), -3600) != nullptr, "notBefore");
  Require(X509_gmtime_adj(X509_getm_notAfter(certificate), 2 * 86400) != nullptr, "notAfter");
  Require(X509_set_pubkey(certificate, issued.key.get()) == 1, "X509_set_pubkey");
  X509_NAME* subject = X509_get_subject_name(certificate);
  Require(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(name), -1, -1, 0) == 1,
          "subject");
  const Issued& signer = issuer != nullptr ? *issuer : issued;
  Require(X509_set_issuer_name(certificate, X509_get_subject_name(signer.certificate.get())) == 1,
          "issuer");

  const bool ca = alt_names[0] == '\0';
  X509V3_CTX context;
  X509V3_set_ctx(&context, signer.certificate.get(), certificate, nullptr, nullptr, 0);
  std::vector<std::pair<int, std::string>> extensions = {
      {NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE"},
      {NID_key_usage, ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature"},
      {NID_subject_key_identifier, "hash"},
  };
  if (!ca) {
    extensions.emplace_back(NID_ext_key_usage, "serverAuth");
    extensions.emplace_back(NID_subject_alt_name, alt_names);
  }
  for (const auto& [nid, value] : extensions) {
    const ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
    Require(extension != nullptr, "extension");
    Require(X509_add_ext(certificate, extension.get(), -1) == 1, "X509_add_ext");
  }
  Require(X509_sign(certificate, signer.key.get(), EVP_sha256()) > 0, "X509_sign");
  return issued;
}

// Every certificate the servers present, made once per process; the root's PEM file lives
// in a folder of its own until the process ends.
class TestPki {
 public:
  static const TestPki& Instance() {
    static const TestPki pki;
    return pki;
  }

  TestPki()
      : root_(Issue(1, "Vantrel Test Root", nullptr, "")),
        other_root_(Issue(2, "Untrusted Test Root", nullptr, "")),
        ca1_(Issue(3, "Vantrel Test CA 1", &root_, "")),
        ca2_(Issue(4, "Vantrel Test CA 2", &ca1_, "")),
        ca3_(Issue(5, "Vantrel Test CA 3", &ca2_, "")),
        localhost_(Issue(6, "localhost", &root_, kServerNames)),
        wrong_name_(Issue(7, "wrong.example", &root_, "DNS:wrong.example")),
        untrusted_(Issue(8, "localhost", &other_root_, kServerNames)),
        behind_two_(Issue(9, "localhost", &ca2_, kServerNames)),
        behind_three_(Issue(10, "localhost", &ca3_, kServerNames)) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vantrel-test-ca-XXXXXX").string();
    Require(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    folder_ = pattern;
    ca_file_ = folder_ / "root.pem";
    const BioPtr file(BIO_new_file(ca_file_.c_str(), "w"));
    Require(file != nullptr, "BIO_new_file");
    Require(PEM_write_bio_X509(file.get(), root_.certificate.get()) == 1, "PEM_write_bio_X509");
  }
  ~TestPki() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  const std::filesystem::path& CaFile() const { return ca_file_; }

  // A server context presenting `which`, with the intermediates of its chain.
  SslContextPtr ServerContext(ServerCertificate which) const {
    const Issued* leaf = &localhost_;
    std::vector<const Issued*> chain;
    switch (which) {
      case ServerCertificate::kLocalhost:
        break;
      case ServerCertificate::kWrongName:
        leaf = &wrong_name_;
        break;
      case ServerCertificate::kUntrusted:
        leaf = &untrusted_;
        break;
      case ServerCertificate::kTwoIntermediates:
        leaf = &behind_two_;
        chain = {&ca2_, &ca1_};
        break;
      case ServerCertificate::kThreeIntermediates:
        leaf = &behind_three_;
        chain = {&ca3_, &ca2_, &ca1_};
        break;
    }
    SslContextPtr context(SSL_CTX_new(TLS_server_method()));
    Require(context != nullptr, "SSL_CTX_new");
    Require(SSL_CTX_use_certificate(context.get(), leaf->certificate.get()) == 1,
            "SSL_CTX_use_certificate");
    Require(SSL_CTX_use_PrivateKey(context.get(), leaf->key.get()) == 1, "SSL_CTX_use_PrivateKey");
    for (const Issued* ca : chain) {
      Require(SSL_CTX_add1_chain_cert(context.get(), ca->certificate.get()) == 1,
              "SSL_CTX_add1_chain_cert");
    }
    return context;
  }

 private:
  Issued root_, other_root_, ca1_, ca2_, ca3_;
  Issued localhost_, wrong_name_, untrusted_, behind_two_, behind_three_;
  std::filesystem::path folder_;
  std::filesystem::path ca_file_;
};

// ---- Sockets --------------------------------------------------------------------------

UniqueFd LoopbackSocket(bool ipv6) {
  UniqueFd socket(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) throw std::runtime_error("test server: socket failed");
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

std::uint16_t LocalPort(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("test server: getsockname failed");
  return address.ss_family == AF_INET6
             ? ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port)
             : ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

// Waits for `events` on `fd` while watching the stop signal. True when fd is ready; false on
// stop, time-out or error.
bool WaitFor(int fd, short events, int stop_signal, int timeout_ms) {
  pollfd fds[2] = {{stop_signal, POLLIN, 0}, {fd, events, 0}};
  int ready = 0;
  do {
    ready = ::poll(fds, 2, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  return ready > 0 && fds[0].revents == 0 && fds[1].revents != 0;
}

// True when the stop signal came within `pause`.
bool StoppedWithin(int stop_signal, std::chrono::milliseconds pause) {
  pollfd fd{stop_signal, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&fd, 1, static_cast<int>(pause.count()));
  } while (ready < 0 && errno == EINTR);
  return ready != 0;
}

// One accepted connection, with or without TLS.
class Channel : public HttpConnection {
 public:
  Channel(int fd, SSL* ssl, int stop_signal, std::atomic<std::uint64_t>& counter)
      : fd_(fd), ssl_(ssl), stop_signal_(stop_signal), counter_(counter) {}

  long Read(char* buffer, std::size_t size) override {
    if (ssl_ != nullptr) return SSL_read(ssl_, buffer, static_cast<int>(size));
    return ::recv(fd_, buffer, size, 0);
  }

  bool Write(std::string_view data) override {
    while (!data.empty()) {
      long written = 0;
      if (ssl_ != nullptr) {
        written = SSL_write(ssl_, data.data(), static_cast<int>(data.size()));
      } else {
        written = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      }
      if (written <= 0) return false;
      counter_ += static_cast<std::uint64_t>(written);
      data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }

  bool StoppedWithin(std::chrono::milliseconds pause) override {
    return test::StoppedWithin(stop_signal_, pause);
  }

  void WaitUntilClosed() override { WaitFor(fd_, POLLIN, stop_signal_, -1); }

 private:
  int fd_;
  SSL* ssl_;
  int stop_signal_;
  std::atomic<std::uint64_t>& counter_;
};

}  // namespace

// ---- Server ---------------------------------------------------------------------------

struct HttpServer::Impl {
  HttpServerOptions options;
  UniqueFd listener;
  // Written once when the server stops; every wait of every thread watches it.
  UniqueFd stop_signal;
  SslContextPtr tls;
  std::uint16_t port = 0;

  mutable std::mutex mutex;
  mutable std::condition_variable recorded;
  std::map<std::string, HttpReply> replies;
  std::vector<RecordedRequest> requests;
  std::set<int> open_connections;
  // One thread per connection; finished ones are joined as new connections come, so that a
  // long-lived server does not pile up ended threads.
  struct Handler {
    std::thread thread;
    bool done = false;
  };
  std::list<Handler> handlers;
  bool stopping = false;
  std::atomic<std::uint64_t> bytes_sent{0};
  std::thread acceptor;

  void Accept();
  void JoinFinishedHandlers();
  void Serve(int fd);
  void Halt();
};

void HttpServer::Impl::Halt() {
  const std::lock_guard lock(mutex);
  if (stopping) return;
  stopping = true;
  const std::uint64_t one = 1;
  // An eventfd write fails only when the counter is full, which means stopping already.
  [[maybe_unused]] const ssize_t written = ::write(stop_signal.Get(), &one, sizeof one);
  // Unblocks every read and write under way.
  for (int fd : open_connections) ::shutdown(fd, SHUT_RDWR);
}

void HttpServer::Impl::Accept() {
  const Clock::time_point end = Clock::now() + options.lifetime;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    if (!WaitFor(listener.Get(), POLLIN, stop_signal.Get(), static_cast<int>(left.count()))) {
      if (StoppedWithin(stop_signal.Get(), std::chrono::milliseconds(0))) break;
      continue;
    }
    const int fd = ::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    JoinFinishedHandlers();
    const std::lock_guard lock(mutex);
    if (stopping) {
      ::close(fd);
      break;
    }
    open_connections.insert(fd);
    const auto handler = handlers.emplace(handlers.end());
    handler->thread = std::thread([this, fd, handler] {
      Serve(fd);
      const std::lock_guard done_lock(mutex);
      handler->done = true;
    });
  }
  Halt();
}

void HttpServer::Impl::JoinFinishedHandlers() {
  std::list<Handler> finished;
  {
    const std::lock_guard lock(mutex);
    for (auto it = handlers.begin(); it != handlers.end();) {
      const auto next = std::next(it);
      if (it->done) finished.splice(finished.end(), handlers, it);
      it = next;
    }
  }
  for (Handler& handler : finished) handler.thread.join();
}

void HttpServer::Impl::Serve(int fd) {
  // Leaves the set under the lock before the descriptor is closed, so that Halt never shuts
  // down a number that has been reused.
  struct Registration {
    Impl& server;
    int fd;
    ~Registration() {
      const std::lock_guard lock(server.mutex);
      server.open_connections.erase(fd);
      ::close(fd);
    }
  } registration{*this, fd};

  SslPtr ssl;
  if (tls) {
    ssl.reset(SSL_new(tls.get()));
    if (!ssl || SSL_set_fd(ssl.get(), fd) != 1 || SSL_accept(ssl.get()) != 1) {
      ERR_clear_error();
      return;
    }
  }
  Channel channel(fd, ssl.get(), stop_signal.Get(), bytes_sent);
  std::optional<RecordedRequest> read = ReadRequest(channel);
  if (!read) return;
  RecordedRequest request = std::move(*read);
  if (ssl) request.tls_version = SSL_get_version(ssl.get());
  const std::string path = request.target.substr(0, request.target.find('?'));
  HttpReply reply;
  {
    const std::lock_guard lock(mutex);
    requests.push_back(std::move(request));
    const auto found = replies.find(path);
    if (found != replies.end()) {
      reply = found->second;
    } else {
      reply.status = 404;
      reply.body = "not found";
    }
  }
  recorded.notify_all();

  Answer(channel, reply);
  if (ssl) SSL_shutdown(ssl.get());
  ERR_clear_error();
}

HttpServer::HttpServer(HttpServerOptions options) : impl_(std::make_unique<Impl>()) {
  // A client that goes away mid-answer must not kill the test with SIGPIPE (TLS writes).
  std::signal(SIGPIPE, SIG_IGN);
  impl_->options = options;
  if (options.tls) {
    TrustTestCa();
    impl_->tls = TestPki::Instance().ServerContext(*options.tls);
  }
  impl_->listener = LoopbackSocket(options.ipv6);
  if (::listen(impl_->listener.Get(), 64) != 0)
    throw std::runtime_error("test server: listen failed");
  impl_->port = LocalPort(impl_->listener.Get());
  impl_->stop_signal = UniqueFd(::eventfd(0, EFD_CLOEXEC));
  if (!impl_->stop_signal.Valid()) throw std::runtime_error("test server: eventfd failed");
  impl_->acceptor = std::thread([impl = impl_.get()] { impl->Accept(); });
}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Stop() {
  impl_->Halt();
  if (impl_->acceptor.joinable()) impl_->acceptor.join();
  // The acceptor has ended, so no handler is added any more.
  for (auto& handler : impl_->handlers) {
    if (handler.thread.joinable()) handler.thread.join();
  }
}

void HttpServer::Script(const std::string& path, HttpReply reply) {
  const std::lock_guard lock(impl_->mutex);
  impl_->replies[path] = std::move(reply);
}

std::uint16_t HttpServer::Port() const { return impl_->port; }

std::string HttpServer::Url(std::string_view path) const {
  return std::string(impl_->options.tls ? "https://" : "http://") +
         (impl_->options.ipv6 ? "[::1]" : "127.0.0.1") + ":" + std::to_string(impl_->port) +
         std::string(path);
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

const std::filesystem::path& TestCaFile() { return TestPki::Instance().CaFile(); }

void TrustTestCa() {
  static const bool trusted = [] {
    return ::setenv("SSL_CERT_FILE", TestCaFile().c_str(), 1) == 0;
  }();
  if (!trusted) throw std::runtime_error("cannot set SSL_CERT_FILE");
}

std::uint16_t RefusingPort(bool ipv6) {
  const UniqueFd socket = LoopbackSocket(ipv6);
  return LocalPort(socket.Get());
}

UnacceptingListener::UnacceptingListener(bool ipv6) {
  UniqueFd listener = LoopbackSocket(ipv6);
  if (::listen(listener.Get(), 0) != 0) throw std::runtime_error("listen failed");
  port_ = LocalPort(listener.Get());
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  ::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length);
  sockets_.push_back(std::move(listener));
  // Fills the queue: connections complete until it is full; the first that does not is left
  // pending, and so is every later one.
  for (int i = 0; i < 16; ++i) {
    UniqueFd client(::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!client.Valid()) throw std::runtime_error("socket failed");
    const int rc = ::connect(client.Get(), reinterpret_cast<sockaddr*>(&address), length);
    if (rc != 0 && errno != EINPROGRESS) throw std::runtime_error("connect failed");
    pollfd wait{client.Get(), POLLOUT, 0};
    const bool completed = rc == 0 || ::poll(&wait, 1, 200) > 0;
    sockets_.push_back(std::move(client));
    if (!completed) return;
  }
  throw std::runtime_error("the listen queue never filled");
}

}  // namespace vantrel::test
