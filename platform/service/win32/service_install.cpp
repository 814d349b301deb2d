#include "platform/service/service_install.h"

#include <windows.h>

#include <ostream>
#include <string>

#include "platform/service/win32/service_handle.h"
#include "platform/system/win32/win32_text.h"

namespace vantrel::platform {

namespace {

constexpr wchar_t kServiceName[] = L"VantrelService";
constexpr wchar_t kDisplayName[] = L"Dynamic DNS updater";
constexpr wchar_t kEventSourceKey[] =
    L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\VantrelService";
// The one message of the program's message table: its text is the report's own text.
constexpr DWORD kReportMessage = 1;
// Restarting a failed service needs SERVICE_START on the handle that sets the actions.
constexpr DWORD kConfigAccess = SERVICE_CHANGE_CONFIG | SERVICE_START;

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

// The event source VantrelService of the Application log, its messages in `program`.
LSTATUS RegisterEventSource(const std::wstring& program) {
  HKEY key = nullptr;
  LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kEventSourceKey, 0, nullptr, 0,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  const std::wstring file = program + L'\0';
  const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
  status = ::RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ,
                            reinterpret_cast<const BYTE*>(file.data()),
                            static_cast<DWORD>(file.size() * sizeof(wchar_t)));
  if (status == ERROR_SUCCESS) {
    status = ::RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&types), sizeof types);
  }
  ::RegCloseKey(key);
  return status;
}

// What the Services console says of the service, and what the manager does when it fails:
// restart it a minute later, twice; the count starts again after a day without failures.
bool Describe(SC_HANDLE service) {
  std::wstring description =
      L"Keeps a dynamic DNS name pointed at this machine's public IPv4 and IPv6 address.";
  SERVICE_DESCRIPTIONW text{description.data()};
  SC_ACTION actions[] = {{SC_ACTION_RESTART, 60'000}, {SC_ACTION_RESTART, 60'000}};
  SERVICE_FAILURE_ACTIONSW failure{24 * 60 * 60, nullptr, nullptr, 2, actions};
  return ::ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &text) &&
         ::ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure);
}

// Writes `text` to the Application log as an event of `type` from the source VantrelService.
void WriteEvent(WORD type, const std::string& text) noexcept {
  const HANDLE source = ::RegisterEventSourceW(nullptr, L"VantrelService");
  if (source == nullptr) return;
  try {
    const std::wstring wide = Utf8ToWide(text);
    const wchar_t* strings[] = {wide.c_str()};
    ::ReportEventW(source, type, 0, kReportMessage, nullptr, 1, 0, strings, nullptr);
  } catch (const std::exception&) {
    // Out of memory for the text: the report is lost; the caller's own log still tells.
  }
  ::DeregisterEventSource(source);
}

}  // namespace

void ReportServiceError(const std::string& text) noexcept { WriteEvent(EVENTLOG_ERROR_TYPE, text); }

void ReportServiceWarning(const std::string& text) noexcept {
  WriteEvent(EVENTLOG_WARNING_TYPE, text);
}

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
  ScHandle service(::CreateServiceW(manager.get(), kServiceName, kDisplayName, kConfigAccess,
                                    SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                    SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr,
                                    nullptr, nullptr, nullptr));
  if (!service && ::GetLastError() == ERROR_SERVICE_EXISTS) {
    // Installing again points the registration at this program, as a rewritten unit does.
    service.reset(::OpenServiceW(manager.get(), kServiceName, kConfigAccess));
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
  const std::wstring program = command.substr(1, command.size() - 2);
  if (const LSTATUS status = RegisterEventSource(program); status != ERROR_SUCCESS) {
    err << "vantrel: cannot register the event source VantrelService: "
        << Win32ErrorText(static_cast<unsigned long>(status)) << "\n";
    return 1;
  }
  if (!Describe(service.get())) {
    err << "vantrel: cannot set the description and the recovery of VantrelService: "
        << Win32ErrorText(::GetLastError()) << "\n";
    return 1;
  }
  out << "Installed VantrelService (Dynamic DNS updater), started automatically, restarted a "
         "minute after a failure\n";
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
  // A running service is removed once it has stopped. Its event source goes with it; the
  // reports it made stay readable as long as the program's file is there.
  ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kEventSourceKey);
  out << "Uninstalled VantrelService\n";
  return 0;
}

ServiceHelp ServiceHelpText() {
  return {
      "Without a switch, vantrel is the dynamic DNS update service VantrelService: the\n"
      "service control manager starts and stops it; started from a console, it runs in\n"
      "the foreground until Ctrl-C.",
      "register VantrelService with the service control manager, started\n"
      "                automatically with Windows (also /install or -install)",
      "remove that registration (also /uninstall or -uninstall)",
      "the registry key HKEY_LOCAL_MACHINE\\Software\\Vantrel in the 32-bit\n"
      "view (Wow6432Node on 64-bit Windows); edit them with vantrel-admin.exe."};
}

}  // namespace vantrel::platform
