// One check pass on demand, for users who drive the program from a timer.
#include "service/vantrel_service.h"

namespace vantrel {

bool TVantrelService::RunOnce(bool force) {
  // Only what changed is sent, or everything when asked: the update a start forces plays no
  // part here.
  ForceUpdate = false;
  const PassResult result = RunPass({.forced = force});
  bool checked_any = false;
  bool all_done = true;
  for (const FamilyState& state : Families) {
    const FamilyPass& pass = result[FamilyIndex(state.Family)];
    if (!pass.checked) continue;
    checked_any = true;
    // A needed update that failed leaves the remembered address behind the learned one; a
    // refused forced update leaves it equal, but held.
    if (pass.learned.empty() || SentAddress(state.Family) != pass.learned || state.Hold.Held()) {
      all_done = false;
    }
  }
  return checked_any && all_done;
}

}  // namespace vantrel
