#pragma once

// The service's status detail on Windows: the service manager holds no text of the service's
// own, so the running service publishes it in a named shared memory, which lives as long as
// the service process and which the console's status query reads.
#include <string>

#include "platform/system/win32/win32_text.h"

namespace vantrel::platform {

class StatusTextPublisher {
 public:
  StatusTextPublisher() = default;
  StatusTextPublisher(const StatusTextPublisher&) = delete;
  StatusTextPublisher& operator=(const StatusTextPublisher&) = delete;
  ~StatusTextPublisher();

  // Replaces the published text; a text beyond the room is cut. The shared memory is made
  // with the first text: a process without the right to make it (a console run by a user
  // who is no administrator) publishes nothing, and its service manager shows the state
  // alone, as it does for every service.
  void Publish(const std::string& text);

 private:
  UniqueHandle mapping_;
  void* view_ = nullptr;
};

// The text the running service publishes; empty when it publishes none or does not run.
std::string ReadServiceStatusText();

}  // namespace vantrel::platform
