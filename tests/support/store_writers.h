#pragma once

// What the store tests of both systems do to the settings: writers that race each other, and
// what can stand where the settings file belongs.
#include <cstdint>

#include "common/settings_store.h"

namespace vantrel::test {

// `rounds` times: reads LogSize (0 when missing), adds one and writes it back, each round in a
// key of its own. Throws SettingsError as the store does.
inline void CountUpLogSize(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    SettingsKey key = SettingsKey::Open(KeyAccess::Write);
    const std::int32_t seen =
        key.ValueExists(SettingId::LogSize) ? key.ReadInteger(SettingId::LogSize) : 0;
    key.WriteInteger(SettingId::LogSize, seen + 1);
    key.Close();
  }
}

}  // namespace vantrel::test
