#include "tests/support/smtp_server.h"

// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

// Wine cannot start the Python server, so tests/support/smtp_peers.py starts it on the Linux
// side: one JSON line of options over a loopback connection, one line back with the port and
// the record file; the server lives as long as that connection.
namespace vantrel::test {
namespace {

using nlohmann::json;

struct Winsock {
  Winsock() {
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  }
};

void EnsureWinsock() { static const Winsock winsock; }

SOCKET LoopbackSocket() {
  EnsureWinsock();
  const SOCKET socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) throw std::runtime_error("test server: socket failed");
  return socket;
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  return address;
}

// A Linux path as Wine shows it: the Linux root is drive Z:.
std::filesystem::path OnDriveZ(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

// The "name=value" lines of the file VANTREL_SMTP_PEERS names.
std::map<std::string, std::string> PeerInfo() {
  const char* file = std::getenv("VANTREL_SMTP_PEERS");
  if (file == nullptr) {
    throw std::runtime_error("no SMTP peers: run the tests through scripts/test-windows");
  }
  std::map<std::string, std::string> info;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) info[line.substr(0, equals)] = line.substr(equals + 1);
  }
  if (info.count("control") == 0 || info.count("ca") == 0) {
    throw std::runtime_error(std::string("the SMTP peers file is incomplete: ") + file);
  }
  return info;
}

void SendAll(SOCKET socket, const std::string& text) {
  for (std::size_t sent = 0; sent < text.size();) {
    const int n = ::send(socket, text.data() + sent, static_cast<int>(text.size() - sent), 0);
    if (n <= 0) throw std::runtime_error("the SMTP peers stopped listening");
    sent += static_cast<std::size_t>(n);
  }
}

std::string ReceiveLine(SOCKET socket) {
  // The peers answer within their own start bound of 30 s; this one only catches a hang.
  const DWORD timeout_ms = 60'000;
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms),
               sizeof timeout_ms);
  std::string line;
  char c = 0;
  while (::recv(socket, &c, 1, 0) == 1) {
    if (c == '\n') return line;
    line += c;
  }
  throw std::runtime_error("no answer from the SMTP peers");
}

}  // namespace

// The control connection: closing it stops the server on the Linux side.
struct SmtpServer::Process {
  SOCKET socket = INVALID_SOCKET;
  ~Process() {
    if (socket != INVALID_SOCKET) ::closesocket(socket);
  }
};

SmtpServer::SmtpServer(const SmtpServerOptions& options) : process_(std::make_unique<Process>()) {
  const std::map<std::string, std::string> info = PeerInfo();
  ca_file_ = OnDriveZ(info.at("ca"));
  process_->socket = LoopbackSocket();
  const sockaddr_in control = Loopback(std::stoi(info.at("control")));
  if (::connect(process_->socket, reinterpret_cast<const sockaddr*>(&control), sizeof control) !=
      0) {
    throw std::runtime_error("cannot reach the SMTP peers on port " + info.at("control"));
  }
  SendAll(process_->socket, json(SmtpServerArguments(options)).dump() + "\n");
  const json answer = json::parse(ReceiveLine(process_->socket));
  if (answer.contains("error")) throw std::runtime_error(answer["error"].get<std::string>());
  port_ = answer["port"].get<int>();
  records_ = OnDriveZ(answer["records"].get<std::string>());
}

SmtpServer::~SmtpServer() = default;

std::string SystemHostName() {
  EnsureWinsock();
  std::array<char, 256> name{};
  if (::gethostname(name.data(), static_cast<int>(name.size()) - 1) != 0) return "localhost";
  return name.data();
}

bool UnderWine() {
  // Wine's ntdll exports its version; Windows' does not.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

RefusingPort::RefusingPort() : socket_(static_cast<std::intptr_t>(LoopbackSocket())) {
  // Bound and never listening: the port stays taken and every connect is refused.
  const SOCKET socket = static_cast<SOCKET>(socket_);
  sockaddr_in address = Loopback(0);
  int length = sizeof address;
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::closesocket(socket);
    throw std::runtime_error("cannot bind a loopback port");
  }
  port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() { ::closesocket(static_cast<SOCKET>(socket_)); }

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : name_(std::move(name)) {
  if (const char* saved = std::getenv(name_.c_str())) saved_ = saved;
  _putenv_s(name_.c_str(), value.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
  // An empty value removes the variable.
  _putenv_s(name_.c_str(), saved_ ? saved_->c_str() : "");
}

}  // namespace vantrel::test
