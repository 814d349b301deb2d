#include "platform/system/error_text.h"

#include <system_error>

namespace vantrel::platform {

std::string ErrnoText(int error) { return std::generic_category().message(error); }

}  // namespace vantrel::platform
