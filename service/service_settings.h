#pragma once

#include "common/settings_table.h"

namespace vantrel {

// Reads the settings as the service takes them: every value found in the store, the passwords
// deciphered, and the service's defaults for the values that are missing; an empty LogDir is
// the default folder too, and LogDir always ends in the folder separator. Creates the store
// empty when it is missing. Throws SettingsError when the store cannot be read or a value has
// the wrong type, platform::CryptoError when a password cannot be deciphered.
Settings LoadServiceSettings();

}  // namespace vantrel
