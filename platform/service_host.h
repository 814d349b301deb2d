#pragma once

#include <functional>

#include "platform/stop_request.h"
#include "platform/timer.h"
#include "platform/unique_fd.h"

namespace vantrel::platform {

// Runs a service in the foreground on one thread, in the place of a service manager's
// framework. Control requests arrive as signals: SIGTERM or SIGINT stop, SIGTSTP pauses,
// SIGCONT continues, SIGHUP asks for the settings to be read again. As a service manager
// does, a pause is taken only while running and a continue only while paused (systemd sends
// SIGCONT after every SIGTERM). SIGPIPE, SIGUSR1 and SIGUSR2 are ignored. Timer ticks and
// control requests are handled in turn, so they never interleave; while paused, no tick is
// delivered. A stop asked for during a tick shows at once through StopRequest, so that a
// stuck request can be abandoned. Under systemd it reports READY, RELOADING, STATUS and
// STOPPING through sd_notify.
class ServiceHost final : public StopRequest {
 public:
  enum class State { Running, Paused, Stopping };

  // Blocks the control signals for the calling thread; construct it before other threads.
  explicit ServiceHost(Timer& timer);
  ServiceHost(const ServiceHost&) = delete;
  ServiceHost& operator=(const ServiceHost&) = delete;
  ~ServiceHost();

  // Called when a paused service is told to continue, before it is running again.
  std::function<void()> OnContinue;

  State GetState() const { return state_; }
  bool Terminated() const { return state_ == State::Stopping; }
  bool Requested() const override;
  // True from SIGHUP until the rebuilt service reports running again.
  bool Reloading() const { return reloading_; }

  // The timer of the service object now served: a reload replaces the object.
  void UseTimer(Timer& timer) { timer_ = &timer; }

  // Tells the service manager the service is up; call once its start handler has armed it.
  void ReportRunning();
  // Waits (when `wait`) for the next control request or timer tick and handles it.
  void ProcessRequests(bool wait);

 private:
  void HandleSignal(int signal);

  Timer* timer_;
  UniqueFd signals_;
  State state_ = State::Running;
  bool reloading_ = false;
};

}  // namespace vantrel::platform
