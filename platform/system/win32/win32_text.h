#pragma once

// Helpers every Windows backend shares; included only by Windows code (platform/win32/ and
// the Windows window).
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/error.h"

namespace vantrel::platform {

// UTF-8 inside the programs, UTF-16 at the system's API. Invalid input is replaced, never
// thrown on: these texts come from settings and the system.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// What a Win32 error code (GetLastError, an LSTATUS, an HRESULT) means, in words, with the
// code itself: "Access is denied. (5)".
std::string Win32ErrorText(unsigned long code);

// The kind of failure a Win32 error code stands for: a missing file or folder is NotFound,
// rights the system refused are AccessDenied, anything else is System.
ErrorCode Win32ErrorCode(unsigned long code);

// The failure Win32 error `code` reported, in words after `context` ("cannot open x: ").
Error Win32Error(const std::string& context, unsigned long code);

// The sole owner of a kernel HANDLE, closed once. Both null and INVALID_HANDLE_VALUE count as
// none, as the API uses either.
struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

inline bool Valid(const UniqueHandle& handle) {
  return handle && handle.get() != INVALID_HANDLE_VALUE;
}

}  // namespace vantrel::platform
