#pragma once

#include <span>
#include <vector>

#include "common/settings_store.h"
#include "common/settings_table.h"

namespace vantrel {

// The settings `reader` assumes while nothing is stored, from the table: its numbers, "" for
// the strings, and for the service its log folder, the folder "Vantrel" in the temporary path.
Settings DefaultSettings(SettingsReader reader);

// Reads into `settings` each of the values `ids` that `key` holds, in the table's order, so
// that the update URLs are read before the passwords enciphered under them; the passwords are
// deciphered. A value not stored keeps what `settings` held. Returns the ids not stored. Throws
// SettingsError for a value of the other type, platform::CryptoError when a password cannot be
// deciphered.
std::vector<SettingId> ReadSettings(const SettingsKey& key, std::span<const SettingId> ids,
                                    Settings& settings);

// Writes the values `ids` of `settings` to `key`, the passwords enciphered under the update
// URLs of `settings`. Throws as SettingsKey's writes do, and platform::CryptoError when a
// password cannot be enciphered.
void WriteSettings(SettingsKey& key, std::span<const SettingId> ids, const Settings& settings);

}  // namespace vantrel
