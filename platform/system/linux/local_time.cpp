#include "platform/system/local_time.h"

#include <sys/random.h>

#include <cerrno>
#include <ctime>

namespace vantrel::platform {

bool LocalTimeNow(LocalTime& now) {
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return false;
  now = {local.tm_year + 1900, local.tm_mon + 1,
         local.tm_mday,        local.tm_wday,
         local.tm_hour,        local.tm_min,
         local.tm_sec,         static_cast<int>(local.tm_gmtoff / 60)};
  return true;
}

bool RandomBytes(unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::getrandom(data, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace vantrel::platform
