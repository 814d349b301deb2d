#pragma once

#include <memory>
#include <string>

namespace vantrel::platform {

// The machine-wide lock the service holds for its lifetime, so that one machine runs one
// service whoever started it: the service manager, a terminal or a double-click. On Linux a
// locked file in the settings folder, on Windows a mutex in the Global\ namespace; under
// $VANTREL_ROOT each root has a lock of its own.
class InstanceLock {
 public:
  struct Native;

  // Takes the lock. Null when another process holds it; `holder` then says what that one is
  // ("the systemd service VantrelService, process 812"), or stays empty when that is unknown.
  static std::unique_ptr<InstanceLock> Take(std::string& holder);

  explicit InstanceLock(std::unique_ptr<Native> native);
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  std::unique_ptr<Native> native_;
};

}  // namespace vantrel::platform
