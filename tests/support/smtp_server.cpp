#include "tests/support/smtp_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/child_process.h"

namespace vantrel::test {
namespace {

std::filesystem::path MakeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-smtp-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

// The server's folder outlives its process: members end in reverse order.
struct SmtpServer::Process {
  // Removed, with all in it, after the server has stopped.
  struct Folder {
    std::filesystem::path path;
    ~Folder() {
      std::error_code error;
      std::filesystem::remove_all(path, error);
    }
  };

  Folder folder{MakeFolder()};
  std::unique_ptr<ChildProcess> child;
};

SmtpServer::SmtpServer(const SmtpServerOptions& options) : process_(std::make_unique<Process>()) {
  const std::filesystem::path& folder = process_->folder.path;
  records_ = folder / "records.jsonl";
  ca_file_ = folder / "ca.pem";
  std::vector<std::string> argv = {"/usr/bin/python3", VANTREL_SMTP_SERVER, "--record",
                                   records_.string()};
  if (options.starttls) argv.insert(argv.end(), {"--tls-dir", folder.string()});
  const std::vector<std::string> arguments = SmtpServerArguments(options);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::filesystem::create_directories(folder / "output");
  process_->child =
      std::make_unique<ChildProcess>(argv, std::map<std::string, std::string>{}, folder / "output");
  ChildProcess& child = *process_->child;
  const bool listening = WaitUntil(
      [this, &child] {
        const std::string output = child.Stdout();
        const auto at = output.find("listening ");
        if (at == std::string::npos || output.find('\n', at) == std::string::npos) return false;
        port_ = std::stoi(output.substr(at + 10));
        return true;
      },
      std::chrono::seconds(30));
  if (!listening) {
    throw std::runtime_error("the SMTP server did not start: " + child.Stderr());
  }
}

SmtpServer::~SmtpServer() = default;

std::string SystemHostName() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return "localhost";
  return name.data();
}

bool UnderWine() { return false; }

RefusingPort::RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  // Bound and never listening: the port stays taken and every connect is refused.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const int fd = static_cast<int>(socket_);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot bind a loopback port");
  }
  port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() { ::close(static_cast<int>(socket_)); }

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : name_(std::move(name)) {
  if (const char* saved = std::getenv(name_.c_str())) saved_ = saved;
  ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (saved_) {
    ::setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace vantrel::test
