#include "platform/system/local_time.h"

// windows.h (through win32_text.h) must come before bcrypt.h.
#include "platform/system/win32/win32_text.h"

#include <bcrypt.h>

#include <limits>

namespace vantrel::platform {

bool LocalTimeNow(LocalTime& now) {
  // One reading of the clock, seen in UTC and locally, so that the offset is exact.
  FILETIME utc{};
  ::GetSystemTimeAsFileTime(&utc);
  FILETIME local{};
  SYSTEMTIME fields{};
  if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &fields)) {
    return false;
  }
  auto ticks = [](const FILETIME& time) {
    return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                  time.dwLowDateTime);
  };
  constexpr long long kTicksPerMinute = 60LL * 10'000'000;
  const long long offset = (ticks(local) - ticks(utc)) / kTicksPerMinute;
  now = {fields.wYear, fields.wMonth,  fields.wDay,    fields.wDayOfWeek,
         fields.wHour, fields.wMinute, fields.wSecond, static_cast<int>(offset)};
  return true;
}

bool RandomBytes(unsigned char* data, std::size_t size) {
  while (size > 0) {
    const auto piece =
        static_cast<ULONG>(std::min<std::size_t>(size, std::numeric_limits<ULONG>::max()));
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, data, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    data += piece;
    size -= piece;
  }
  return true;
}

}  // namespace vantrel::platform
