#include "platform/service/service_host.h"

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/service/linux/service_notify.h"
#include "platform/system/linux/unique_fd.h"

namespace vantrel::platform {

struct ServiceHost::Native {
  UniqueFd signals;

  void HandleSignal(ServiceHost& host, int signal);
};

namespace {

// Everything that arrives through the signalfd. SIGUSR1 and SIGUSR2 are taken too, so that
// their default action (ending the process) never runs; they are then dropped.
sigset_t ControlSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGINT, SIGTSTP, SIGCONT, SIGHUP, SIGUSR1, SIGUSR2}) {
    sigaddset(&set, signal);
  }
  return set;
}

std::string MonotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::to_string(static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000);
}

// The status text of a state, with the service's detail after it.
std::string StatusText(const char* state, const std::string& detail) {
  return std::string("STATUS=") + state + (detail.empty() ? "" : "; " + detail);
}

}  // namespace

ServiceHost::ServiceHost(Timer& timer, std::unique_ptr<Native> native)
    : timer_(&timer), native_(std::move(native)) {}

ServiceHost::~ServiceHost() {
  // Signals still pending would take their default action once unblocked (SIGHUP and SIGTERM
  // end the process): they are taken first, as the service has stopped already.
  signalfd_siginfo info{};
  while (::read(native_->signals.Get(), &info, sizeof info) == sizeof info) {
  }
  const sigset_t set = ControlSignals();
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool ServiceHost::Requested() const {
  if (state_ == State::Stopping) return true;
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  return sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1;
}

void ServiceHost::ReportRunning() {
  reloading_ = false;
  NotifyServiceManager("READY=1\n" +
                       StatusText(state_ == State::Paused ? "Paused" : "Running", detail_));
}

void ServiceHost::SetStatusDetail(std::string detail) {
  if (detail == detail_) return;
  detail_ = std::move(detail);
  // While stopping or reloading, the state's own report comes next and carries it.
  if (state_ != State::Stopping && !reloading_) Report(state_);
}

void ServiceHost::ProcessRequests() {
  pollfd fds[2] = {{native_->signals.Get(), POLLIN, 0},
                   {static_cast<int>(timer_->WaitObject()), POLLIN, 0}};
  // While paused the timer is not watched; its ticks are dropped on continue.
  const nfds_t count = state_ == State::Paused ? 1 : 2;
  // What a pass freed goes back to the system before the wait, instead of staying resident
  // (and private) in the heap until the next pass.
  ::malloc_trim(0);
  int ready = ::poll(fds, count, -1);
  if (ready < 0) {
    if (errno == EINTR) return;
    throw std::system_error(errno, std::generic_category(), "poll");
  }
  if (fds[0].revents & POLLIN) {
    signalfd_siginfo info{};
    while (::read(native_->signals.Get(), &info, sizeof info) == sizeof info) {
      native_->HandleSignal(*this, static_cast<int>(info.ssi_signo));
    }
    return;
  }
  if (count == 2 && (fds[1].revents & POLLIN) && timer_->TakeTick() && timer_->Enabled() &&
      timer_->OnTimer) {
    timer_->OnTimer();
  }
}

void ServiceHost::Native::HandleSignal(ServiceHost& host, int signal) {
  switch (signal) {
    case SIGTERM:
    case SIGINT:
      host.HandleRequest(Request::Stop);
      break;
    case SIGTSTP:
      host.HandleRequest(Request::Pause);
      break;
    case SIGCONT:
      host.HandleRequest(Request::Continue);
      break;
    case SIGHUP:
      if (host.state_ != State::Stopping && !host.reloading_) {
        host.reloading_ = true;
        const std::string message =
            "RELOADING=1\nSTATUS=Reloading\nMONOTONIC_USEC=" + MonotonicNow();
        NotifyServiceManager(message);
      }
      break;
    default:
      break;
  }
}

void ServiceHost::Report(State state) {
  switch (state) {
    case State::Running:
      NotifyServiceManager(StatusText("Running", detail_));
      break;
    case State::Paused:
      NotifyServiceManager(StatusText("Paused", detail_));
      break;
    case State::Stopping:
      NotifyServiceManager("STOPPING=1\nSTATUS=Stopping");
      break;
  }
}

int RunService(Timer& timer, const std::function<void(ServiceHost&)>& body) {
  // A peer that closes its end must cost a failed write, not the process.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  if (::sigaction(SIGPIPE, &ignore, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "sigaction");
  }
  // Blocked before other threads exist, so that every thread leaves the control signals to
  // the signalfd.
  const sigset_t set = ControlSignals();
  if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "sigprocmask");
  }
  auto native = std::make_unique<ServiceHost::Native>();
  native->signals.Reset(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!native->signals.Valid()) {
    throw std::system_error(errno, std::generic_category(), "signalfd");
  }
  ServiceHost host(timer, std::move(native));
  body(host);
  return 0;
}

}  // namespace vantrel::platform
