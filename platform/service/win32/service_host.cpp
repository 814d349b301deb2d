#include "platform/service/service_host.h"

#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "platform/service/win32/service_status_text.h"
#include "platform/system/win32/win32_text.h"

namespace vantrel::platform {

namespace {

constexpr wchar_t kServiceName[] = L"VantrelService";
// How long the manager (and the settings window, which sleeps that long before it asks
// again) should allow for a start, pause, continue or stop: they take well under a second.
// A stop that arrives during a check pass abandons the pass's request at once, but a pause
// waits for the pass to end (its mail may wait 120 s for the server); meanwhile the
// checkpoint rises every half hint, for at most kLongestPendingMs, after which the manager
// may judge the service hung.
constexpr DWORD kWaitHintMs = 1'000;
constexpr DWORD kBeatMs = kWaitHintMs / 2;
constexpr DWORD kLongestPendingMs = 150'000;
constexpr DWORD kControlsAccepted =
    SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;

[[noreturn]] void ThrowLastError(const char* what) {
  throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

}  // namespace

// Control requests arrive on other threads (the manager's dispatcher, or the console's
// Ctrl-C thread); they are queued here and the service thread takes them in turn with the
// timer's ticks.
struct ServiceHost::Native {
  Native() : wake(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    if (!Valid(wake)) ThrowLastError("CreateEvent");
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = SERVICE_START_PENDING;
  }
  ~Native() {
    // Waits for a running beat, which uses this object.
    if (heartbeat != nullptr) ::DeleteTimerQueueTimer(nullptr, heartbeat, INVALID_HANDLE_VALUE);
  }
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  // Under the manager: the checkpoint of a pending state rises while it lasts.
  void StartHeartbeat() {
    if (!::CreateTimerQueueTimer(&heartbeat, nullptr, Beat, this, kBeatMs, kBeatMs,
                                 WT_EXECUTEDEFAULT)) {
      ThrowLastError("CreateTimerQueueTimer");
    }
  }

  // From the control thread: queues the request and tells the manager it is under way.
  // Requests the current state cannot take are dropped here, as they would be later.
  DWORD Control(DWORD code) {
    Request request = Request::Stop;
    DWORD pending = SERVICE_STOP_PENDING;
    {
      const std::lock_guard lock(mutex);
      const DWORD current = status.dwCurrentState;
      switch (code) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
          if (current == SERVICE_STOP_PENDING || current == SERVICE_STOPPED) return NO_ERROR;
          break;
        case SERVICE_CONTROL_PAUSE:
          if (current != SERVICE_RUNNING) return NO_ERROR;
          request = Request::Pause;
          pending = SERVICE_PAUSE_PENDING;
          break;
        case SERVICE_CONTROL_CONTINUE:
          if (current != SERVICE_PAUSED) return NO_ERROR;
          request = Request::Continue;
          pending = SERVICE_CONTINUE_PENDING;
          break;
        case SERVICE_CONTROL_INTERROGATE:
          return NO_ERROR;
        default:
          return ERROR_CALL_NOT_IMPLEMENTED;
      }
      // Reported before the service thread can see the request, so that its final state
      // is never overwritten by this pending one.
      SetStatusLocked(pending);
      requests.push_back(request);
      if (request == Request::Stop) stop_asked = true;
    }
    ::SetEvent(wake.get());
    return NO_ERROR;
  }

  std::deque<Request> TakeRequests() {
    const std::lock_guard lock(mutex);
    return std::exchange(requests, {});
  }

  void SetStatus(DWORD state, DWORD exit_code = NO_ERROR) {
    const std::lock_guard lock(mutex);
    SetStatusLocked(state, exit_code);
  }

  static bool IsPending(DWORD state) {
    return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
           state == SERVICE_PAUSE_PENDING || state == SERVICE_CONTINUE_PENDING;
  }

  static void CALLBACK Beat(PVOID context, BOOLEAN) {
    Native& self = *static_cast<Native*>(context);
    const std::lock_guard lock(self.mutex);
    const DWORD state = self.status.dwCurrentState;
    if (IsPending(state) && ++self.beats * kBeatMs <= kLongestPendingMs) {
      self.SetStatusLocked(state);
    }
  }

  void SetStatusLocked(DWORD state, DWORD exit_code = NO_ERROR) {
    const bool pending = IsPending(state);
    if (state != status.dwCurrentState) beats = 0;
    const bool controllable =
        state != SERVICE_START_PENDING && state != SERVICE_STOP_PENDING && state != SERVICE_STOPPED;
    status.dwCurrentState = state;
    status.dwControlsAccepted = controllable ? kControlsAccepted : 0;
    status.dwWaitHint = pending ? kWaitHintMs : 0;
    status.dwCheckPoint = pending ? status.dwCheckPoint + 1 : 0;
    status.dwWin32ExitCode = exit_code;
    status.dwServiceSpecificExitCode = exit_code == ERROR_SERVICE_SPECIFIC_ERROR ? 1 : 0;
    // In a console there is no manager to tell.
    if (status_handle != nullptr) ::SetServiceStatus(status_handle, &status);
  }

  UniqueHandle wake;  // set when a request is queued
  std::mutex mutex;   // guards the queue and the status
  std::deque<Request> requests;
  // Read by a tick's waits, which must see a stop before the service thread takes it.
  std::atomic<bool> stop_asked = false;
  SERVICE_STATUS_HANDLE status_handle = nullptr;  // not closed: the manager owns it
  SERVICE_STATUS status{};
  HANDLE heartbeat = nullptr;  // the timer-queue timer of the beats
  DWORD beats = 0;             // beats in the current pending state
  StatusTextPublisher detail;  // touched by the service thread only
};

ServiceHost::ServiceHost(Timer& timer, std::unique_ptr<Native> native)
    : timer_(&timer), native_(std::move(native)) {}

ServiceHost::~ServiceHost() = default;

bool ServiceHost::Requested() const {
  return state_ == State::Stopping || native_->stop_asked.load();
}

void ServiceHost::ReportRunning() {
  reloading_ = false;
  native_->SetStatus(state_ == State::Paused ? SERVICE_PAUSED : SERVICE_RUNNING);
}

void ServiceHost::SetStatusDetail(std::string detail) {
  if (detail == detail_) return;
  detail_ = std::move(detail);
  native_->detail.Publish(detail_);
}

void ServiceHost::ProcessRequests() {
  const HANDLE objects[2] = {native_->wake.get(), reinterpret_cast<HANDLE>(timer_->WaitObject())};
  // While paused the timer is not watched; its ticks are dropped on continue.
  const DWORD count = state_ == State::Paused ? 1 : 2;
  // Of two ready objects the wait takes the first only, so a request goes before a tick.
  const DWORD ready = ::WaitForMultipleObjects(count, objects, FALSE, INFINITE);
  if (ready == WAIT_OBJECT_0) {
    for (const Request request : native_->TakeRequests()) HandleRequest(request);
    return;
  }
  if (ready == WAIT_OBJECT_0 + 1) {
    // The wait has taken the tick.
    if (timer_->Enabled() && timer_->OnTimer) timer_->OnTimer();
    return;
  }
  if (ready == WAIT_FAILED) ThrowLastError("WaitForMultipleObjects");
}

void ServiceHost::Report(State state) {
  switch (state) {
    case State::Running:
      native_->SetStatus(SERVICE_RUNNING);
      break;
    case State::Paused:
      native_->SetStatus(SERVICE_PAUSED);
      break;
    case State::Stopping:
      native_->SetStatus(SERVICE_STOP_PENDING);
      break;
  }
}

namespace {

// What one run of the program gives the service's entry point and gets back from it.
struct ServiceRun {
  Timer* timer = nullptr;
  const std::function<void(ServiceHost&)>* body = nullptr;
  std::string failure;  // what stopped the service, when something did
};

// The manager calls ServiceMain, and the console its Ctrl-C handler, with no context of
// ours, so each finds what it serves here. The program runs one service, once.
ServiceRun* current_run = nullptr;
ServiceHost::Native* console_host = nullptr;

DWORD WINAPI HandleControl(DWORD code, DWORD, LPVOID, LPVOID context) {
  return static_cast<ServiceHost::Native*>(context)->Control(code);
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
  ServiceRun& run = *current_run;
  try {
    auto native = std::make_unique<ServiceHost::Native>();
    ServiceHost::Native& status = *native;
    status.status_handle = ::RegisterServiceCtrlHandlerExW(kServiceName, HandleControl, &status);
    if (status.status_handle == nullptr) ThrowLastError("RegisterServiceCtrlHandlerEx");
    status.SetStatus(SERVICE_START_PENDING);
    status.StartHeartbeat();
    ServiceHost host(*run.timer, std::move(native));
    try {
      (*run.body)(host);
    } catch (const std::exception& error) {
      run.failure = error.what();
      status.SetStatus(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR);
      return;
    }
    status.SetStatus(SERVICE_STOPPED);
  } catch (const std::exception& error) {
    // Without a status handle the manager learns of the failure from the process's end.
    run.failure = error.what();
  }
}

BOOL WINAPI HandleConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      console_host->Control(SERVICE_CONTROL_STOP);
      return TRUE;
    default:
      return FALSE;
  }
}

// Started from a console rather than by the manager: the service in the foreground.
int RunInConsole(Timer& timer, const std::function<void(ServiceHost&)>& body) {
  auto native = std::make_unique<ServiceHost::Native>();
  console_host = native.get();
  ServiceHost host(timer, std::move(native));
  if (!::SetConsoleCtrlHandler(HandleConsoleControl, TRUE)) {
    ThrowLastError("SetConsoleCtrlHandler");
  }
  // Removed however the body ends: a late Ctrl-C must not reach a host that is gone.
  struct HandlerRemoval {
    ~HandlerRemoval() { ::SetConsoleCtrlHandler(HandleConsoleControl, FALSE); }
  } removal;
  body(host);
  return 0;
}

}  // namespace

int RunService(Timer& timer, const std::function<void(ServiceHost&)>& body) {
  ServiceRun run{&timer, &body, {}};
  current_run = &run;
  std::wstring name = kServiceName;  // the table wants a writable text
  const SERVICE_TABLE_ENTRYW table[] = {{name.data(), ServiceMain}, {nullptr, nullptr}};
  if (!::StartServiceCtrlDispatcherW(table)) {
    if (::GetLastError() != ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
      ThrowLastError("StartServiceCtrlDispatcher");
    }
    return RunInConsole(timer, body);
  }
  if (!run.failure.empty()) throw std::runtime_error(run.failure);
  return 0;
}

}  // namespace vantrel::platform
