#pragma once

#include <windows.h>

#include "platform/system/c_handle.h"

namespace vantrel::platform {

// The sole owner of a handle to the service control manager or to one of its services.
using ScHandle = CHandle<SC_HANDLE__, ::CloseServiceHandle>;

}  // namespace vantrel::platform
