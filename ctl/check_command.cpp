// check: one dry pass of the service's address check.
#include <ostream>

#include "ctl/commands.h"
#include "ctl/stored_settings.h"
#include "service/vantrel_service.h"

namespace vantrel::ctl {

int CheckOnce(std::ostream& out, std::ostream& err) {
  if (!SettingsStored(err)) return kFailure;
  // The check is the service's own external check, so the service is built as a start
  // builds it, reading the settings itself.
  TVantrelService service;
  if (service.URLUpdate.empty() && service.URLUpdate6.empty()) {
    err << "vantrelctl: no update URL is set; nothing to check\n";
    return kFailure;
  }
  // Every step is shown here, the endpoint asked included, and none reaches the log file.
  service.LogFile.clear();
  service.LogLevel = LevelNumber(MessageLevel::CheckUrl);
  service.OnLogLine = [&out](std::string_view line) {
    const std::size_t stamp_end = line.find("] ");
    out << "  " << line.substr(stamp_end == std::string_view::npos ? 0 : stamp_end + 2) << "\n";
  };
  bool all_learned = true;
  for (const AddressFamily family : {AddressFamily::IPv4, AddressFamily::IPv6}) {
    const bool ipv4 = family == AddressFamily::IPv4;
    if ((ipv4 ? service.URLUpdate : service.URLUpdate6).empty()) continue;
    const std::string name(FamilyWord(family));
    const std::string& sent = ipv4 ? service.CurrIP : service.CurrIP6;
    out << name << ":\n";
    const std::string learned = service.CheckExternalAddress(family);
    if (learned.empty()) {
      out << name << ": no address learned; no update would be sent\n";
      all_learned = false;
    } else if (learned != sent) {
      out << name << ": " << learned << " differs from the address last sent ("
          << (sent.empty() ? "none" : sent) << "); an update would be sent\n";
    } else {
      out << name << ": " << learned << " is the address last sent; no update needed\n";
    }
  }
  return all_learned ? kSuccess : kFailure;
}

}  // namespace vantrel::ctl
