// Holding back the update calls the provider has refused.
#include "service/update_hold.h"

#include <string>
#include <vector>

#include "service/vantrel_service.h"

namespace vantrel {

namespace {

std::string RetryText() {
  return "retrying after " + std::to_string(kTroubleHold.count()) + " minutes";
}

}  // namespace

void TVantrelService::HoldUpdates(FamilyState& state, const ProviderAnswer& answer) {
  UpdateHold& hold = state.Hold;
  hold.code = answer.code;
  if (answer.verdict == ProviderVerdict::ServerTrouble) {
    hold.until = HoldClock() + kTroubleHold;
    WriteLog("  The provider refused the update (" + hold.code + "); " + RetryText(),
             MessageLevel::Lifecycle, LogKind::Failure);
  } else {
    hold.until.reset();
    WriteLog("  The provider refused the update (" + hold.code + "); no more " +
                 std::string(FamilyWord(state.Family)) + " updates until the settings change",
             MessageLevel::Lifecycle, LogKind::Failure);
  }
  ReportHolds();
}

bool TVantrelService::UpdateHeld(const FamilyState& state) {
  if (!state.Hold.Held()) return false;
  WriteLog("  " + std::string(FamilyWord(state.Family)) +
               " update held: the provider refused it (" + state.Hold.code + ")",
           MessageLevel::Detail);
  return true;
}

void TVantrelService::LiftLapsedHolds() {
  bool lifted = false;
  for (FamilyState& state : Families) {
    UpdateHold& hold = state.Hold;
    if (hold.Held() && hold.until && HoldClock() >= *hold.until) {
      hold = {};
      lifted = true;
    }
  }
  if (lifted) ReportHolds();
}

std::vector<std::string> TVantrelService::RefusedUpdates() const {
  std::vector<std::string> refusals;
  for (const FamilyState& state : Families) {
    if (state.Hold.Held()) {
      refusals.push_back("the provider refused the " + std::string(FamilyWord(state.Family)) +
                         " update (" + state.Hold.code + ")");
    }
  }
  return refusals;
}

void TVantrelService::ReportHolds() {
  if (host_ == nullptr) return;
  std::string detail;
  for (const FamilyState& state : Families) {
    const UpdateHold& hold = state.Hold;
    if (!hold.Held()) continue;
    if (!detail.empty()) detail += "; ";
    detail += std::string(FamilyWord(state.Family)) + " updates held: the provider refused them (" +
              hold.code + ")" + (hold.until ? ", " + RetryText() : " until the settings change");
  }
  host_->SetStatusDetail(std::move(detail));
}

}  // namespace vantrel
