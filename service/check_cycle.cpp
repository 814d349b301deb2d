#include "service/vantrel_service.h"
#include "service/wrapping.h"

namespace vantrel {

std::int32_t TVantrelService::ForcedPeriodTicks() const {
  static_assert(Setting(SettingId::CheckForce).unit == Unit::Hours);
  return WrappingMultiply(Config.CheckForce, kTicksPerHour);
}

std::string TVantrelService::LearnAddress(FamilyState& state, bool forcing) {
  // A pending forced update must end in an update call, so it is not swallowed by the
  // shortcut: the pass then asks the check endpoint as usual.
  if (state.LocalExternal && !forcing && GetLocalAddress(SentAddress(state.Family), state.Family)) {
    WriteLog(std::string(FamilyWord(state.Family)) +
                 " local interface unchanged; skipping external check",
             MessageLevel::Detail);
    return {};
  }
  return CheckExternalAddress(state.Family);
}

void TVantrelService::HandleLearnedAddress(const FamilyState& state, FamilyPass& pass,
                                           const PassOptions& options) {
  if (pass.learned.empty()) return;
  const std::string& current = SentAddress(state.Family);
  pass.updateDue = options.forced || ForceUpdate || pass.learned != current;
  if (options.dryRun) return;
  StartupCheck = false;
  Timer1.SetInterval(kSteadyTickInterval);
  if (!pass.updateDue) return;
  WriteLog(std::string(FamilyWord(state.Family)) + " changed: " + current + " != " + pass.learned,
           MessageLevel::Detail);
  // A held update ends a forced period as a call would; otherwise every tick would check.
  if (!UpdateHeld(state)) UpdateDns(pass.learned, state.Family);
  ForceUpdate = false;
}

PassResult TVantrelService::RunPass(const PassOptions& options) {
  PassResult result;
  // Every family is learned before any is updated.
  for (FamilyState& state : Families) {
    if (!TakesPart(state.Family) || (options.only && *options.only != state.Family)) continue;
    FamilyPass& pass = result[FamilyIndex(state.Family)];
    pass.checked = true;
    pass.learned = LearnAddress(state, options.forced || ForceUpdate);
    PreferStableAddress(state.Family, pass);
  }
  // In turn, so that an update sent for IPv4 ends a pending forced update before IPv6.
  for (const FamilyState& state : Families) {
    HandleLearnedAddress(state, result[FamilyIndex(state.Family)], options);
  }
  return result;
}

void TVantrelService::Timer1Timer() {
  static_assert(Setting(SettingId::CheckInterval).unit == Unit::Minutes);  // one tick a minute
  LiftLapsedHolds();
  bool pass_due = StartupCheck || ForceUpdate;
  CheckTicks = WrappingAdd(CheckTicks, 1);
  ForceTicks = WrappingAdd(ForceTicks, 1);

  const std::int32_t forced_period = ForcedPeriodTicks();
  if (forced_period > 0 && ForceTicks == forced_period) {
    ForceTicks = 0;
    pass_due = true;
    ForceUpdate = true;
    WriteLog("Forcing update to dynamic DNS service", MessageLevel::Event);
  }

  if (pass_due || (Config.CheckInterval > 0 && CheckTicks == Config.CheckInterval)) {
    CheckTicks = 0;
    RunPass({});
  }

  if (StartupCheck) CheckTicks = OneShortOfInterval();
}

}  // namespace vantrel
