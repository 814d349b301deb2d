#pragma once

#include <functional>
#include <memory>

#include "platform/timer.h"

namespace vantrel::platform {

// Runs a service in the foreground on one thread, in the place of a service manager's
// framework. Control requests arrive as signals: SIGTERM or SIGINT stop, SIGTSTP pauses,
// SIGCONT continues. As a service manager does, a pause is taken only while running and a
// continue only while paused (systemd sends SIGCONT after every SIGTERM). Timer ticks and
// control requests are handled in turn, so they never interleave; while paused, no tick is
// delivered. Under systemd it reports READY, STATUS and STOPPING through sd_notify.
class ServiceHost {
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

  // Tells the service manager the service is up; call once its start handler has armed it.
  void ReportRunning();
  // Waits (when `wait`) for the next control request or timer tick and handles it.
  void ProcessRequests(bool wait);

 private:
  void HandleSignal(int signal);

  struct Native;

  Timer& timer_;
  std::unique_ptr<Native> native_;
  State state_ = State::Running;
};

}  // namespace vantrel::platform
