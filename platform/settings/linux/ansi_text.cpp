#include "platform/settings/ansi_text.h"

namespace vantrel::platform {

std::optional<std::string> AnsiCodePageBytes(std::string_view) { return std::nullopt; }

}  // namespace vantrel::platform
