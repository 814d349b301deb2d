#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/service/stop_request.h"
#include "platform/service/timer.h"

namespace vantrel::platform {

// Runs a service on one thread, in the place of a service manager's framework: timer ticks
// and control requests (stop, pause, continue) are handled in turn, so they never
// interleave; while paused, no tick is delivered. As a service manager does, a pause is
// taken only while running and a continue only while paused. A stop asked for during a tick
// shows at once through StopRequest, so that a stuck request can be abandoned.
//
// On Linux the service runs in the foreground; control requests are signals (SIGTERM or
// SIGINT stop, SIGTSTP pauses, SIGCONT continues, SIGHUP asks for the settings to be read
// again; systemd sends SIGCONT after every SIGTERM; SIGPIPE, SIGUSR1 and SIGUSR2 are
// ignored), and under systemd it reports READY, RELOADING, STATUS and STOPPING through
// the notify socket. On Windows the service control manager sends the requests and hears the
// states; run from a console instead, the program is the service in the foreground and Ctrl-C stops
// it.
class ServiceHost final : public StopRequest {
 public:
  enum class State { Running, Paused, Stopping };
  enum class Request { Stop, Pause, Continue };
  // The system's part: how requests arrive and states are told to the service manager.
  struct Native;

  ServiceHost(Timer& timer, std::unique_ptr<Native> native);
  ServiceHost(const ServiceHost&) = delete;
  ServiceHost& operator=(const ServiceHost&) = delete;
  ~ServiceHost() override;

  // Called when a paused service is told to continue, before it is running again.
  std::function<void()> OnContinue;

  bool Terminated() const { return state_ == State::Stopping; }
  bool Requested() const override;
  // True from a reload request until the rebuilt service reports running again.
  bool Reloading() const { return reloading_; }

  // The timer of the service object now served: a reload replaces the object.
  void UseTimer(Timer& timer) { timer_ = &timer; }

  // Tells the service manager the service is up; call once its start handler has armed it.
  void ReportRunning();
  // Waits for the next control request or timer tick and handles it.
  void ProcessRequests();
  // What an administrator should know beside the state ("IPv4 updates held: ..."); empty
  // for nothing. Under systemd it follows the state in the status text ("Running; ..."); on
  // Windows, whose service manager holds no text of ours, the service publishes it for
  // `vantrelctl status` (ServiceStatus::detail).
  void SetStatusDetail(std::string detail);

 private:
  // Moves to the state the request asks for, when it may, and tells the service manager.
  void HandleRequest(Request request);
  void Report(State state);

  Timer* timer_;
  std::unique_ptr<Native> native_;
  State state_ = State::Running;
  bool reloading_ = false;
  std::string detail_;
};

// Runs `body` (the start handler, which returns once the service is told to stop) with a
// host for `timer`, as the system runs services. Call it before starting other threads.
// Returns the program's exit status.
int RunService(Timer& timer, const std::function<void(ServiceHost&)>& body);

}  // namespace vantrel::platform
