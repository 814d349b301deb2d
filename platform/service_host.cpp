#include "platform/service_host.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/unique_fd.h"

namespace vantrel::platform {

struct ServiceHost::Native {
  UniqueFd signals;
};

namespace {

sigset_t ControlSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGINT, SIGTSTP, SIGCONT}) sigaddset(&set, signal);
  return set;
}

}  // namespace

ServiceHost::ServiceHost(Timer& timer) : timer_(timer), native_(std::make_unique<Native>()) {
  const sigset_t set = ControlSignals();
  if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "sigprocmask");
  }
  native_->signals.Reset(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!native_->signals.Valid())
    throw std::system_error(errno, std::generic_category(), "signalfd");
}

ServiceHost::~ServiceHost() {
  const sigset_t set = ControlSignals();
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void ServiceHost::ReportRunning() { ::sd_notify(0, "READY=1\nSTATUS=Running"); }

void ServiceHost::ProcessRequests(bool wait) {
  pollfd fds[2] = {{native_->signals.Get(), POLLIN, 0},
                   {static_cast<int>(timer_.WaitObject()), POLLIN, 0}};
  // While paused the timer is not watched; its ticks are dropped on continue.
  const nfds_t count = state_ == State::Paused ? 1 : 2;
  int ready = ::poll(fds, count, wait ? -1 : 0);
  if (ready < 0) {
    if (errno == EINTR) return;
    throw std::system_error(errno, std::generic_category(), "poll");
  }
  if (fds[0].revents & POLLIN) {
    signalfd_siginfo info{};
    while (::read(native_->signals.Get(), &info, sizeof info) == sizeof info) {
      HandleSignal(static_cast<int>(info.ssi_signo));
    }
    return;
  }
  if (count == 2 && (fds[1].revents & POLLIN) && timer_.TakeTick() && timer_.Enabled() &&
      timer_.OnTimer) {
    timer_.OnTimer();
  }
}

void ServiceHost::HandleSignal(int signal) {
  switch (signal) {
    case SIGTERM:
    case SIGINT:
      if (state_ != State::Stopping) {
        state_ = State::Stopping;
        ::sd_notify(0, "STOPPING=1\nSTATUS=Stopping");
      }
      break;
    case SIGTSTP:
      if (state_ == State::Running) {
        state_ = State::Paused;
        ::sd_notify(0, "STATUS=Paused");
      }
      break;
    case SIGCONT:
      if (state_ == State::Paused) {
        timer_.TakeTick();
        if (OnContinue) OnContinue();
        state_ = State::Running;
        ::sd_notify(0, "STATUS=Running");
      }
      break;
    default:
      break;
  }
}

}  // namespace vantrel::platform
