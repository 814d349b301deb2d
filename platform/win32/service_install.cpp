#include "platform/service_install.h"

#include <windows.h>

#include <ostream>
#include <string>

#include "platform/win32/service_handle.h"
#include "platform/win32/win32_text.h"

namespace vantrel::platform {

namespace {

constexpr wchar_t kServiceName[] = L"VantrelService";
constexpr wchar_t kDisplayName[] = L"Dynamic DNS updater";

// This program's own path, quoted so that a folder with blanks cannot be read as another
// program followed by arguments.
std::wstring QuotedOwnPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return L"\"" + path + L"\"";
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

// The log folder needs no grant here: the service runs as LocalSystem.
int InstallService(const char*, std::string_view, std::ostream& out, std::ostream& err) {
  const std::wstring command = QuotedOwnPath();
  if (command.empty()) {
    err << "vantrel: cannot name this program's file: " << Win32ErrorText(::GetLastError()) << "\n";
    return 1;
  }
  const ScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (!manager) {
    err << "vantrel: cannot open the service control manager: " << Win32ErrorText(::GetLastError())
        << "\n";
    return 1;
  }
  ScHandle service(::CreateServiceW(manager.get(), kServiceName, kDisplayName,
                                    SERVICE_CHANGE_CONFIG, SERVICE_WIN32_OWN_PROCESS,
                                    SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, command.c_str(),
                                    nullptr, nullptr, nullptr, nullptr, nullptr));
  if (!service && ::GetLastError() == ERROR_SERVICE_EXISTS) {
    // Installing again points the registration at this program, as a rewritten unit does.
    service.reset(::OpenServiceW(manager.get(), kServiceName, SERVICE_CHANGE_CONFIG));
    if (service &&
        !::ChangeServiceConfigW(service.get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr,
                                nullptr, nullptr, kDisplayName)) {
      service.reset();
    }
  }
  if (!service) {
    err << "vantrel: cannot register the service VantrelService: "
        << Win32ErrorText(::GetLastError()) << "\n";
    return 1;
  }
  out << "Installed VantrelService (Dynamic DNS updater), started automatically\n";
  return 0;
}

int UninstallService(std::ostream& out, std::ostream& err) {
  const ScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) {
    err << "vantrel: cannot open the service control manager: " << Win32ErrorText(::GetLastError())
        << "\n";
    return 1;
  }
  const ScHandle service(::OpenServiceW(manager.get(), kServiceName, DELETE));
  if (!service || !::DeleteService(service.get())) {
    err << "vantrel: cannot remove the service VantrelService: " << Win32ErrorText(::GetLastError())
        << "\n";
    return 1;
  }
  // A running service is removed once it has stopped.
  out << "Uninstalled VantrelService\n";
  return 0;
}

}  // namespace vantrel::platform
