#pragma once

#include <memory>

namespace vantrel::platform {

// Releases a C library handle with the library's own function.
template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* handle) const {
    Free(handle);
  }
};

// The sole owner of a C library handle (a curl easy handle, an SSL*, ...), released once.
template <typename T, auto Free>
using CHandle = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace vantrel::platform
