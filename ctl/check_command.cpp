// check: one dry pass of the service's address check.
#include <ostream>

#include "ctl/commands.h"
#include "ctl/stored_settings.h"
#include "service/vantrel_service.h"

namespace vantrel::ctl {

int CheckOnce(std::ostream& out, std::ostream& err) {
  if (!SettingsStored(err)) return kFailure;
  // The check is the service's own pass, so the service is built as a start builds it,
  // reading the settings itself.
  TVantrelService service;
  if (!service.AnyFamilyTakesPart()) {
    err << "vantrelctl: no update URL is set; nothing to check\n";
    return kFailure;
  }
  // Every step is shown here, the endpoint asked included, and none reaches the log file.
  service.Config.LogFile.clear();
  service.Config.LogLevel = LevelNumber(MessageLevel::CheckUrl);
  service.OnLogLine = [&out](std::string_view line) {
    const std::size_t stamp_end = line.find("] ");
    out << "  " << line.substr(stamp_end == std::string_view::npos ? 0 : stamp_end + 2) << "\n";
  };
  // The question is whether the address changed, not whether a start would send it anyway.
  service.ForceUpdate = false;
  bool all_learned = true;
  // One family at a time, so that each family's answer follows its own steps.
  for (const AddressFamily family : kAddressFamilies) {
    if (!service.TakesPart(family)) continue;
    const std::string name(FamilyWord(family));
    out << name << ":\n";
    const FamilyPass pass = service.RunPass({.dryRun = true, .only = family})[FamilyIndex(family)];
    const std::string& sent = service.SentAddress(family);
    // The address the check saw, when the stable one of the same prefix stands in for it.
    const std::string learned =
        pass.temporary.empty() ? pass.learned
                               : pass.learned + " (the stable address in place of the temporary " +
                                     pass.temporary + ")";
    if (pass.learned.empty()) {
      out << name << ": no address learned; no update would be sent\n";
      all_learned = false;
    } else if (pass.updateDue) {
      out << name << ": " << learned << " differs from the address last sent ("
          << (sent.empty() ? "none" : sent) << "); an update would be sent\n";
    } else {
      out << name << ": " << learned << " is the address last sent; no update needed\n";
    }
  }
  return all_learned ? kSuccess : kFailure;
}

}  // namespace vantrel::ctl
