#include "platform/service/instance_lock.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/service/win32/service_handle.h"
#include "platform/system/paths.h"
#include "platform/system/win32/win32_text.h"

namespace vantrel::platform {

struct InstanceLock::Native {
  UniqueHandle mutex;
};

namespace {

constexpr wchar_t kServiceName[] = L"VantrelService";

// One name per machine; under a root one of its own, so that tests never meet the real one.
std::wstring MutexName() {
  const char* root = RootFolder();
  if (root == nullptr) return L"Global\\Vantrel";
  return L"Global\\Vantrel Tests " + std::filesystem::path(root).filename().wstring();
}

// The holder, when the service manager runs the service: a mutex names no owner.
std::string RunningService() {
  const ScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return {};
  const ScHandle service(::OpenServiceW(manager.get(), kServiceName, SERVICE_QUERY_STATUS));
  if (!service) return {};
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!::QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO,
                              reinterpret_cast<BYTE*>(&status), sizeof status, &needed) ||
      status.dwCurrentState == SERVICE_STOPPED || status.dwProcessId == 0 ||
      status.dwProcessId == ::GetCurrentProcessId()) {
    return {};
  }
  return "the service VantrelService, process " + std::to_string(status.dwProcessId);
}

}  // namespace

std::unique_ptr<InstanceLock> InstanceLock::Take(std::string& holder) {
  ::SetLastError(ERROR_SUCCESS);
  UniqueHandle mutex(::CreateMutexW(nullptr, TRUE, MutexName().c_str()));
  const DWORD error = ::GetLastError();
  // A mutex of another session's service can be out of reach (access denied): it is held.
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
    holder = RunningService();
    return nullptr;
  }
  if (!Valid(mutex)) {
    throw std::system_error(static_cast<int>(error), std::system_category(), "CreateMutex");
  }
  auto native = std::make_unique<Native>();
  native->mutex = std::move(mutex);
  return std::make_unique<InstanceLock>(std::move(native));
}

InstanceLock::InstanceLock(std::unique_ptr<Native> native) : native_(std::move(native)) {}
InstanceLock::~InstanceLock() = default;

}  // namespace vantrel::platform
