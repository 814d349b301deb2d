#pragma once

#include <systemd/sd-bus.h>

#include "common/error.h"

namespace vantrel::platform {

// The bus calls of libsystemd, which only installing the service and controlling it need.
// The library is opened on first use instead of at load time, so that the running service
// never has it in memory.
struct SdBusLibrary {
  Error error;  // why the library cannot be used (System); none when every call is there
  decltype(&sd_bus_open_system) open_system = nullptr;
  decltype(&sd_bus_flush_close_unref) flush_close_unref = nullptr;
  decltype(&sd_bus_set_method_call_timeout) set_method_call_timeout = nullptr;
  decltype(&sd_bus_call_method) call_method = nullptr;
  decltype(&sd_bus_get_property) get_property = nullptr;
  decltype(&sd_bus_get_property_string) get_property_string = nullptr;
  decltype(&sd_bus_message_read) message_read = nullptr;
  decltype(&sd_bus_message_unref) message_unref = nullptr;
  decltype(&sd_bus_error_free) error_free = nullptr;
};

// Loaded once, and kept for the life of the process.
const SdBusLibrary& SdBus();

// Releases handles through the loaded library; only handles it gave out reach them.
struct SdBusClose {
  void operator()(sd_bus* bus) const { SdBus().flush_close_unref(bus); }
};
struct SdBusMessageUnref {
  void operator()(sd_bus_message* message) const { SdBus().message_unref(message); }
};

}  // namespace vantrel::platform
