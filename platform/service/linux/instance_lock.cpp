#include "platform/service/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/system/linux/unique_fd.h"
#include "platform/system/paths.h"

namespace vantrel::platform {

struct InstanceLock::Native {
  UniqueFd file;
};

namespace {

// What this process is, for a second one to name: systemd gives its services an invocation
// id, a terminal gives none.
std::string WhatThisProcessIs() {
  const char* what = std::getenv("INVOCATION_ID") != nullptr || std::getenv("NOTIFY_SOCKET")
                         ? "the systemd service VantrelService"
                         : "a program started by hand";
  return std::string(what) + ", process " + std::to_string(::getpid());
}

std::string Holder(int fd) {
  std::string text(200, '\0');
  const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

}  // namespace

std::unique_ptr<InstanceLock> InstanceLock::Take(std::string& holder) {
  // Beside the settings, in the folder the service's account owns; never through a link.
  const std::string path = SystemPath("/etc/vantrel/vantrel.lock").string();
  UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!file.Valid()) throw std::system_error(errno, std::generic_category(), path);
  if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) throw std::system_error(errno, std::generic_category(), path);
    holder = Holder(file.Get());
    return nullptr;
  }
  const std::string what = WhatThisProcessIs();
  // Only a help for the message of a second start: the lock itself is the flock.
  if (::ftruncate(file.Get(), 0) != 0 ||
      ::pwrite(file.Get(), what.data(), what.size(), 0) != static_cast<ssize_t>(what.size())) {
    throw std::system_error(errno, std::generic_category(), path);
  }
  auto native = std::make_unique<Native>();
  native->file = std::move(file);
  return std::make_unique<InstanceLock>(std::move(native));
}

InstanceLock::InstanceLock(std::unique_ptr<Native> native) : native_(std::move(native)) {}
InstanceLock::~InstanceLock() = default;

}  // namespace vantrel::platform
