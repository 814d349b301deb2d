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

// The systemd unit for `executable`, with the hardening that leaves the settings folder and
// `log_dir` writable; the same text the package ships for /usr/sbin/vantrel.
std::string ServiceUnitText(const std::filesystem::path& executable, std::string_view log_dir);

// Writes the unit VantrelService.service (unless a package installed it below /lib or /usr/lib),
// then asks systemd over D-Bus to reload and enable it; says on `out` what was done and on
// `err` what failed. Returns the exit status.
int InstallService(const std::filesystem::path& executable, std::string_view log_dir,
                   std::ostream& out, std::ostream& err);
// Disables the unit, removes it (never a packaged one) and reloads systemd.
int UninstallService(std::ostream& out, std::ostream& err);

}  // namespace vantrel::platform
