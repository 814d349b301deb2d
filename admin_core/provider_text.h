#pragma once

namespace vantrel {

// The text of admin_core/providers.ini, embedded by the build.
extern const char* const kProviderText;

}  // namespace vantrel
