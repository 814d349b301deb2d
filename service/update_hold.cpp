// Holding back the update calls the provider has refused.
#include "service/update_hold.h"

#include <string>
#include <vector>

#include "service/vantrel_service.h"

namespace vantrel {

namespace {

constexpr AddressFamily kFamilies[] = {AddressFamily::IPv4, AddressFamily::IPv6};

std::string RetryText() {
  return "retrying after " + std::to_string(kTroubleHold.count()) + " minutes";
}

}  // namespace

UpdateHold& TVantrelService::HoldOf(AddressFamily family) {
  return family == AddressFamily::IPv4 ? UpdateHold4 : UpdateHold6;
}

const UpdateHold& TVantrelService::HoldOf(AddressFamily family) const {
  return family == AddressFamily::IPv4 ? UpdateHold4 : UpdateHold6;
}

void TVantrelService::HoldUpdates(AddressFamily family, const ProviderAnswer& answer) {
  const std::string word(FamilyWord(family));
  UpdateHold& hold = HoldOf(family);
  hold.code = answer.code;
  if (answer.verdict == ProviderVerdict::ServerTrouble) {
    hold.until = HoldClock() + kTroubleHold;
    WriteLog("  The provider refused the update (" + hold.code + "); " + RetryText(),
             MessageLevel::Lifecycle, LogKind::Failure);
  } else {
    hold.until.reset();
    WriteLog("  The provider refused the update (" + hold.code + "); no more " + word +
                 " updates until the settings change",
             MessageLevel::Lifecycle, LogKind::Failure);
  }
  ReportHolds();
}

bool TVantrelService::UpdateHeld(AddressFamily family) {
  const UpdateHold& hold = HoldOf(family);
  if (!hold.Held()) return false;
  WriteLog("  " + std::string(FamilyWord(family)) + " update held: the provider refused it (" +
               hold.code + ")",
           MessageLevel::Detail);
  return true;
}

void TVantrelService::LiftLapsedHolds() {
  bool lifted = false;
  for (AddressFamily family : kFamilies) {
    UpdateHold& hold = HoldOf(family);
    if (hold.Held() && hold.until && HoldClock() >= *hold.until) {
      hold = {};
      lifted = true;
    }
  }
  if (lifted) ReportHolds();
}

std::vector<std::string> TVantrelService::RefusedUpdates() const {
  std::vector<std::string> refusals;
  for (AddressFamily family : kFamilies) {
    const UpdateHold& hold = HoldOf(family);
    if (hold.Held()) {
      refusals.push_back("the provider refused the " + std::string(FamilyWord(family)) +
                         " update (" + hold.code + ")");
    }
  }
  return refusals;
}

void TVantrelService::ReportHolds() {
  if (host_ == nullptr) return;
  std::string detail;
  for (AddressFamily family : kFamilies) {
    const UpdateHold& hold = HoldOf(family);
    if (!hold.Held()) continue;
    if (!detail.empty()) detail += "; ";
    detail += std::string(FamilyWord(family)) + " updates held: the provider refused them (" +
              hold.code + ")" + (hold.until ? ", " + RetryText() : " until the settings change");
  }
  host_->SetStatusDetail(std::move(detail));
}

}  // namespace vantrel
