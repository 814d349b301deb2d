// The host's state rules, the same on every system.
#include "platform/service/service_host.h"

namespace vantrel::platform {

void ServiceHost::HandleRequest(Request request) {
  switch (request) {
    case Request::Stop:
      if (state_ == State::Stopping) return;
      state_ = State::Stopping;
      break;
    case Request::Pause:
      if (state_ != State::Running) return;
      state_ = State::Paused;
      break;
    case Request::Continue:
      if (state_ != State::Paused) return;
      // A tick that fell due before the pause must not run the cycle ahead of the handler.
      timer_->TakeTick();
      if (OnContinue) OnContinue();
      state_ = State::Running;
      break;
  }
  Report(state_);
}

}  // namespace vantrel::platform
