#include <chrono>

#include "service/vantrel_service.h"
#include "service/wrapping.h"

namespace vantrel {

using namespace std::chrono_literals;

std::string TVantrelService::LearnAddress(AddressFamily family) {
  const bool ipv4 = family == AddressFamily::IPv4;
  const bool on_interface = ipv4 ? LocalExternal4 : LocalExternal6;
  // A pending forced update must end in an update call, so it is not swallowed by the
  // shortcut: the pass then asks the check endpoint as usual.
  if (on_interface && !ForceUpdate && GetLocalAddress(ipv4 ? CurrIP : CurrIP6, family)) {
    WriteLog(
        std::string(FamilyWord(family)) + " local interface unchanged; skipping external check",
        MessageLevel::Detail);
    return {};
  }
  return CheckExternalAddress(family);
}

void TVantrelService::HandleLearnedAddress(const std::string& learned, AddressFamily family) {
  if (learned.empty()) return;
  StartupCheck = false;
  Timer1.SetInterval(60000ms);
  const std::string& current = family == AddressFamily::IPv4 ? CurrIP : CurrIP6;
  if (ForceUpdate || learned != current) {
    WriteLog(std::string(FamilyWord(family)) + " changed: " + current + " != " + learned,
             MessageLevel::Detail);
    // A held update ends a forced period as a call would; otherwise every tick would check.
    if (!UpdateHeld(family)) UpdateDns(learned, family);
    ForceUpdate = false;
  }
}

void TVantrelService::Timer1Timer() {
  LiftLapsedHolds();
  bool pass_due = StartupCheck || ForceUpdate;
  std::string learned4;
  std::string learned6;
  CheckTicks = WrappingAdd(CheckTicks, 1);
  ForceTicks = WrappingAdd(ForceTicks, 1);

  if (CheckForce > 0 && ForceTicks == CheckForce) {
    ForceTicks = 0;
    pass_due = true;
    ForceUpdate = true;
    WriteLog("Forcing update to dynamic DNS service", MessageLevel::Event);
  }

  if (pass_due || (CheckInterval > 0 && CheckTicks == CheckInterval)) {
    CheckTicks = 0;
    if (!URLUpdate.empty()) learned4 = LearnAddress(AddressFamily::IPv4);
    if (!URLUpdate6.empty()) learned6 = LearnAddress(AddressFamily::IPv6);
  }

  HandleLearnedAddress(learned4, AddressFamily::IPv4);
  HandleLearnedAddress(learned6, AddressFamily::IPv6);

  if (StartupCheck) CheckTicks = OneShortOfInterval();
}

}  // namespace vantrel
