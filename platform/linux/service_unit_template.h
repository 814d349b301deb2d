#pragma once

namespace vantrel::platform {

// The text of packaging/VantrelService.service.in, with its placeholders
// @VANTREL_EXECUTABLE@ and @VANTREL_LOG_DIR@ still in it.
extern const char* const kServiceUnitTemplate;

}  // namespace vantrel::platform
