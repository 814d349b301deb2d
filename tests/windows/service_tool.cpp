// A small client of the Windows service control manager and certificate store for the
// system test under Wine, whose sc.exe cannot pause or continue a service.
//
//   service_tool state NAME                  prints the state (RUNNING, PAUSED, ...)
//   service_tool wait NAME STATE SECONDS     waits until the service is in STATE
//   service_tool progress NAME               prints the state and its checkpoint
//   service_tool start|stop|pause|continue NAME
//   service_tool trust-root FILE.pem         adds a CA to the machine's Root store
//   service_tool mail HOST PORT USER FROM    sends one mail with the product's SMTP client
//                                            and prints the outcome and its detail
//   service_tool key-access KEY              prints the access list (SDDL) of the key KEY
//                                            below HKEY_LOCAL_MACHINE, 32-bit view
#include <windows.h>

#include <wincrypt.h>  // after windows.h, on which it builds

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "platform/service/win32/service_handle.h"
#include "platform/smtp/smtp_client.h"
#include "platform/system/win32/win32_text.h"
#include "tests/support/key_access.h"

namespace {

using vantrel::platform::ScHandle;
using vantrel::platform::Utf8ToWide;
using vantrel::platform::Win32ErrorText;

const char* StateName(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED:
      return "STOPPED";
    case SERVICE_START_PENDING:
      return "START_PENDING";
    case SERVICE_STOP_PENDING:
      return "STOP_PENDING";
    case SERVICE_RUNNING:
      return "RUNNING";
    case SERVICE_CONTINUE_PENDING:
      return "CONTINUE_PENDING";
    case SERVICE_PAUSE_PENDING:
      return "PAUSE_PENDING";
    case SERVICE_PAUSED:
      return "PAUSED";
    default:
      return "UNKNOWN";
  }
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "service_tool: %s: %s\n", what.c_str(),
               Win32ErrorText(::GetLastError()).c_str());
  return 1;
}

int TrustRoot(const char* pem_file) {
  std::string pem;
  if (std::FILE* file = std::fopen(pem_file, "rb"); file != nullptr) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
      pem.append(buffer, got);
    }
    std::fclose(file);
  }
  DWORD size = 0;
  if (pem.empty() ||
      !::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    return Fail(std::string("cannot read a certificate from ") + pem_file);
  }
  std::string der(size, '\0');
  ::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                         reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr);
  // The registry provider: Wine's plain system provider does not keep its changes.
  const HCERTSTORE store = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                                           CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (store == nullptr) return Fail("cannot open the machine's Root store");
  const BOOL added = ::CertAddEncodedCertificateToStore(
      store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size,
      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  const int status = added ? 0 : Fail("cannot add the certificate");
  ::CertCloseStore(store, 0);
  return status;
}

int SendMail(int argc, char** argv) {
  if (argc < 6) return 2;
  vantrel::platform::SmtpClient client;
  client.Host = argv[2];
  client.Port = std::atoi(argv[3]);
  const vantrel::platform::MailResult result =
      client.Send({.Username = argv[4], .Password = ""},
                  {.from = argv[5], .to = argv[5], .subject = "Windows test", .body = "Hello"});
  static constexpr const char* kOutcomes[] = {"Sent", "NotEstablished", "NotAuthenticated",
                                              "NotSent"};
  std::printf("%s: %s\n", kOutcomes[static_cast<int>(result.outcome)], result.detail.c_str());
  return result.outcome == vantrel::platform::MailOutcome::Sent ? 0 : 1;
}

int Control(std::string_view command, const std::wstring& name, int argc, char** argv) {
  const ScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return Fail("cannot open the service control manager");
  const ScHandle service(
      ::OpenServiceW(manager.get(), name.c_str(),
                     SERVICE_QUERY_STATUS | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE));
  if (!service) return Fail("cannot open the service");
  SERVICE_STATUS status{};
  if (command == "state" || command == "wait") {
    const std::string wanted = command == "wait" && argc > 3 ? argv[3] : "";
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(argc > 4 ? std::atoi(argv[4]) : 0);
    for (;;) {
      if (!::QueryServiceStatus(service.get(), &status)) return Fail("cannot query the service");
      const std::string state = StateName(status.dwCurrentState);
      if (wanted.empty() || state == wanted) {
        std::printf("%s\n", state.c_str());
        return 0;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        std::fprintf(stderr, "service_tool: still %s, not %s\n", state.c_str(), wanted.c_str());
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  if (command == "progress") {
    if (!::QueryServiceStatus(service.get(), &status)) return Fail("cannot query the service");
    std::printf("%s %lu\n", StateName(status.dwCurrentState), status.dwCheckPoint);
    return 0;
  }
  BOOL done = FALSE;
  if (command == "start") {
    done = ::StartServiceW(service.get(), 0, nullptr);
  } else if (command == "stop") {
    done = ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
  } else if (command == "pause") {
    done = ::ControlService(service.get(), SERVICE_CONTROL_PAUSE, &status);
  } else if (command == "continue") {
    done = ::ControlService(service.get(), SERVICE_CONTROL_CONTINUE, &status);
  } else {
    std::fprintf(stderr, "service_tool: unknown command\n");
    return 2;
  }
  return done ? 0 : Fail(std::string(command));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: service_tool COMMAND NAME|FILE ...\n");
    return 2;
  }
  const std::string_view command = argv[1];
  if (command == "trust-root") return TrustRoot(argv[2]);
  if (command == "mail") return SendMail(argc, argv);
  if (command == "key-access") {
    std::printf("%ls\n", vantrel::test::KeyAccessText(Utf8ToWide(argv[2])).c_str());
    return 0;
  }
  return Control(command, Utf8ToWide(argv[2]), argc, argv);
}
