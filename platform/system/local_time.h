#pragma once

#include <cstddef>

namespace vantrel::platform {

// This moment on the local clock, with the local offset from UTC.
struct LocalTime {
  int year = 0;
  int month = 0;    // 1 to 12
  int day = 0;      // 1 to 31
  int weekday = 0;  // 0 is Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utc_offset_minutes = 0;  // east of UTC is positive
};

// False when the system clock cannot be read as a date.
[[nodiscard]] bool LocalTimeNow(LocalTime& now);

// Fills `data` from the system's cryptographic random source; false when it offers none.
[[nodiscard]] bool RandomBytes(unsigned char* data, std::size_t size);

}  // namespace vantrel::platform
