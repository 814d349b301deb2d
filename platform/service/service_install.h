#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

namespace vantrel::platform {

enum class ServiceCommand { Run, Install, Uninstall };

// The install and uninstall switches: "/install", "-install", "--install" (and the same for
// uninstall) in any letter case. Anything else runs the service.
ServiceCommand ParseServiceCommand(int argc, const char* const* argv);

// Linux: the systemd unit for `executable`, with the hardening that leaves the settings folder
// and `log_dir` writable; the same text the package ships for /usr/sbin/vantrel.
std::string ServiceUnitText(const std::filesystem::path& executable, std::string_view log_dir);

// Registers this program (`argv0` when the system cannot name its own executable) as the
// service "VantrelService", display name "Dynamic DNS updater", started automatically with
// the system; `log_dir` is the folder it writes its log to. Says on `out` what was done and
// on `err` what failed. Returns the exit status.
//
// On Linux: writes the unit VantrelService.service and the account's sysusers.d and
// tmpfiles.d files to /etc, creates the account vantrel with systemd-sysusers and gives it its
// folders with systemd-tmpfiles (with the files root made there before); all of it is left
// out when a package installed the unit below /lib or /usr/lib. Then asks systemd over D-Bus
// to reload and enable the unit. On Windows: creates the service in the service control
// manager.
int InstallService(const char* argv0, std::string_view log_dir, std::ostream& out,
                   std::ostream& err);
// Removes the registration again (Linux: disables the unit, removes it and the account's files
// unless a package owns them, reloads systemd; the account stays).
int UninstallService(std::ostream& out, std::ostream& err);

// Tells the administrator why the service could not start or had to stop, where the system
// keeps such reports: Windows discards a service's standard error, so the text goes to the
// Application event log as an error of the source VantrelService, which InstallService
// registers. On Linux, under systemd, standard error already reaches the journal; started
// elsewhere, the text goes to syslog, which the journal takes in.
void ReportServiceError(const std::string& text) noexcept;
// A problem the service works on through, such as a log folder it refuses: on Windows a
// warning of the same source, since standard error is discarded there. On Linux nothing: the
// caller's line on standard error is in the journal already.
void ReportServiceWarning(const std::string& text) noexcept;

// The parts of the program's --help that differ by system: how the service is run and
// stopped, what the install switches do, and where the settings live.
struct ServiceHelp {
  std::string running;    // the paragraph on running the program without a switch
  std::string install;    // after "--install"
  std::string uninstall;  // after "--uninstall"
  std::string settings;   // after "Settings: "
};
ServiceHelp ServiceHelpText();

}  // namespace vantrel::platform
