// One check pass on demand, for users who drive the program from a timer.
#include <array>

#include "service/vantrel_service.h"

namespace vantrel {

bool TVantrelService::RunOnce(bool force) {
  const std::array<AddressFamily, 2> families{AddressFamily::IPv4, AddressFamily::IPv6};
  std::array<std::string, 2> learned;
  bool checked_any = false;
  ForceUpdate = force;
  // Both families are learned before either is updated, as in a pass of the cycle.
  for (std::size_t i = 0; i < families.size(); ++i) {
    const bool ipv4 = families[i] == AddressFamily::IPv4;
    if ((ipv4 ? URLUpdate : URLUpdate6).empty()) continue;
    checked_any = true;
    learned[i] = LearnAddress(families[i]);
  }
  if (!checked_any) return false;
  bool all_done = true;
  for (std::size_t i = 0; i < families.size(); ++i) {
    const bool ipv4 = families[i] == AddressFamily::IPv4;
    if ((ipv4 ? URLUpdate : URLUpdate6).empty()) continue;
    if (learned[i].empty()) {
      all_done = false;
      continue;
    }
    // A forced run updates every family, not only the first one updated.
    ForceUpdate = force;
    HandleLearnedAddress(learned[i], families[i]);
    // A needed update that failed leaves the remembered address behind the learned one; a
    // refused forced update leaves it equal, but held.
    if ((ipv4 ? CurrIP : CurrIP6) != learned[i] || HoldOf(families[i]).Held()) all_done = false;
  }
  return all_done;
}

}  // namespace vantrel
