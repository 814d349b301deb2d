#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/settings_table.h"
#include "service/address_family.h"
#include "service/update_hold.h"

namespace vantrel {

// What the service keeps for one address family, so that one pass serves both.
struct FamilyState {
  AddressFamily Family;
  // Its values among the settings: the update URL (URLUpdate or URLUpdate6), and the address
  // last sent to the provider with success (CurrIP or CurrIP6).
  SettingId UpdateUrl;
  SettingId SentAddress;
  // The built-in check endpoints in a shuffled order, and how often each has failed lately.
  std::vector<std::string> CheckUrls;
  std::vector<std::int32_t> CheckFailures;
  // The last external address learned is one of the host's own interface addresses.
  bool LocalExternal = false;
  // Update calls the provider refused are not repeated; a new service object starts without.
  UpdateHold Hold;
};

// The state of both families as a start leaves it, indexed by the family: the default check
// lists freshly shuffled, every count at 0, nothing on an interface and nothing held.
std::array<FamilyState, kAddressFamilies.size()> FreshFamilyStates();

}  // namespace vantrel
