#include "platform/service/linux/systemd_bus.h"

#include <dlfcn.h>

#include <string>

namespace vantrel::platform {

namespace {

template <typename Function>
void Resolve(void* library, const char* name, Function& function, Error& error) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  if (function == nullptr && !error) {
    error = {ErrorCode::System, std::string(name) + " not found in libsystemd"};
  }
}

SdBusLibrary Load() {
  SdBusLibrary sd;
  // Never closed: the handles it gives out may live until the process ends.
  void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = ::dlerror();
    sd.error = {ErrorCode::System, reason != nullptr ? reason : "libsystemd.so.0 cannot be loaded"};
    return sd;
  }
  Resolve(library, "sd_bus_open_system", sd.open_system, sd.error);
  Resolve(library, "sd_bus_flush_close_unref", sd.flush_close_unref, sd.error);
  Resolve(library, "sd_bus_set_method_call_timeout", sd.set_method_call_timeout, sd.error);
  Resolve(library, "sd_bus_call_method", sd.call_method, sd.error);
  Resolve(library, "sd_bus_get_property", sd.get_property, sd.error);
  Resolve(library, "sd_bus_get_property_string", sd.get_property_string, sd.error);
  Resolve(library, "sd_bus_message_read", sd.message_read, sd.error);
  Resolve(library, "sd_bus_message_unref", sd.message_unref, sd.error);
  Resolve(library, "sd_bus_error_free", sd.error_free, sd.error);
  return sd;
}

}  // namespace

const SdBusLibrary& SdBus() {
  static const SdBusLibrary library = Load();
  return library;
}

}  // namespace vantrel::platform
