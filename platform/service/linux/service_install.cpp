#include "platform/service/service_install.h"

#include <syslog.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

#include "platform/service/linux/service_files.h"
#include "platform/service/linux/system_tool.h"
#include "platform/service/linux/systemd_bus.h"
#include "platform/settings/linux/folder_owner.h"
#include "platform/system/error_text.h"
#include "platform/system/paths.h"

namespace vantrel::platform {

namespace {

constexpr const char* kUnitName = "VantrelService.service";
constexpr std::string_view kExecutableField = "@VANTREL_EXECUTABLE@";
constexpr std::string_view kLogDirField = "@VANTREL_LOG_DIR@";

std::filesystem::path UnitPath() {
  return SystemPath(std::string("/etc/systemd/system/") + kUnitName);
}

// The service's account and the folders it owns, where a package would put them in /usr/lib.
std::filesystem::path SysusersPath() { return SystemPath("/etc/sysusers.d/vantrel.conf"); }
std::filesystem::path TmpfilesPath() { return SystemPath("/etc/tmpfiles.d/vantrel.conf"); }

// Fixed paths: the switch runs as root, and nothing of the caller's PATH is trusted.
constexpr const char* kSysusersTool = "/usr/bin/systemd-sysusers";
constexpr const char* kTmpfilesTool = "/usr/bin/systemd-tmpfiles";

// Writes `text` to `file`, making its folder; says on `out` what was written. False when it
// could not be written.
bool WriteSystemFile(const std::filesystem::path& file, const std::string& text,
                     std::ostream& out) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  std::ofstream stream(file, std::ios::trunc);
  stream << text;
  stream.close();
  if (!stream) return false;
  out << "Wrote " << file.string() << "\n";
  return true;
}

// Creates the account vantrel and gives it the settings folder and the default log folder,
// together with the files root made in them while the service ran as root. Under
// VANTREL_ROOT all of it happens below that folder. Returns what failed; none on success.
Error SetUpServiceAccount() {
  std::vector<std::string> below_root;
  if (const char* root = RootFolder()) below_root.push_back(std::string("--root=") + root);
  std::vector<std::string> sysusers = below_root;
  sysusers.push_back(SysusersPath().string());
  if (Error failure = RunSystemTool(kSysusersTool, sysusers)) return failure;
  std::vector<std::string> tmpfiles = below_root;
  tmpfiles.insert(tmpfiles.end(), {"--create", TmpfilesPath().string()});
  if (Error failure = RunSystemTool(kTmpfilesTool, tmpfiles)) return failure;
  for (const std::filesystem::path& folder :
       {SettingsFilePath().parent_path(), SystemPath("/tmp/Vantrel")}) {
    if (Error failure = AdoptRootFiles(folder)) return failure;
  }
  return {};
}

// The unit a distribution package ships, "" when none is installed.
std::filesystem::path PackagedUnitPath() {
  for (const char* folder : {"/lib/systemd/system/", "/usr/lib/systemd/system/"}) {
    std::filesystem::path unit = SystemPath(folder + std::string(kUnitName));
    std::error_code error;
    if (std::filesystem::exists(unit, error)) return unit;
  }
  return {};
}

void ReplaceField(std::string& line, std::string_view field, std::string_view value) {
  for (std::size_t at = line.find(field); at != std::string::npos;
       at = line.find(field, at + value.size())) {
    line.replace(at, field.size(), value);
  }
}

// One connection to the system bus's systemd manager. Each call gives none on success, else
// what went wrong: System when libsystemd cannot be used; else of the kind the error number
// sd-bus returned stands for (AccessDenied for a call the manager refused the caller).
class SystemdManager {
 public:
  SystemdManager() {
    if (SdBus().error) return;
    sd_bus* bus = nullptr;
    open_error_ = SdBus().open_system(&bus);
    bus_.reset(bus);
  }

  Error Reload() { return Call("Reload", ""); }
  Error EnableUnit() { return Call("EnableUnitFiles", "asbb", 1, kUnitName, 0, 1); }
  Error DisableUnit() { return Call("DisableUnitFiles", "asb", 1, kUnitName, 0); }

 private:
  template <typename... Arguments>
  Error Call(const char* method, const char* signature, Arguments... arguments) {
    if (SdBus().error) {
      return {SdBus().error.code, "cannot use libsystemd: " + SdBus().error.message};
    }
    if (open_error_ < 0) {
      return {ErrnoCode(-open_error_),
              std::string("cannot connect to the system bus: ") + std::strerror(-open_error_)};
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result = SdBus().call_method(
        bus_.get(), "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
        "org.freedesktop.systemd1.Manager", method, &error, nullptr, signature, arguments...);
    Error failure;
    if (result < 0) {
      failure = {ErrnoCode(-result),
                 std::string(method) + ": " +
                     (error.message != nullptr ? error.message : std::strerror(-result))};
    }
    SdBus().error_free(&error);
    return failure;
  }

  std::unique_ptr<sd_bus, SdBusClose> bus_;
  int open_error_ = 0;
};

}  // namespace

std::string ServiceUnitText(const std::filesystem::path& executable, std::string_view log_dir) {
  std::string text;
  std::istringstream lines(kServiceUnitTemplate);
  for (std::string line; std::getline(lines, line);) {
    if (log_dir.empty() && line.find(kLogDirField) != std::string::npos) continue;
    ReplaceField(line, kExecutableField, executable.string());
    ReplaceField(line, kLogDirField, log_dir);
    text += line + "\n";
  }
  return text;
}

int InstallService(const char* argv0, std::string_view log_dir, std::ostream& out,
                   std::ostream& err) {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) executable = std::filesystem::absolute(argv0);
  // A packaged unit already says everything; a second one in /etc would shadow the package's
  // updates of it.
  if (const std::filesystem::path packaged = PackagedUnitPath(); !packaged.empty()) {
    out << kUnitName << " is installed by the vantrel package as " << packaged.string()
        << "; no second unit written\n";
  } else {
    for (const auto& [file, text] : {std::pair{UnitPath(), ServiceUnitText(executable, log_dir)},
                                     std::pair{SysusersPath(), std::string(kSysusersText)},
                                     std::pair{TmpfilesPath(), std::string(kTmpfilesText)}}) {
      if (!WriteSystemFile(file, text, out)) {
        err << "vantrel: cannot write " << file.string() << "\n";
        return 1;
      }
    }
    if (const Error failure = SetUpServiceAccount()) {
      err << "vantrel: the account vantrel, which the service runs as, is not set up ("
          << failure.message << ")\n";
      return 1;
    }
    out << "Set up the account vantrel and its folders\n";
  }
  SystemdManager systemd;
  Error failure = systemd.Reload();
  if (!failure) failure = systemd.EnableUnit();
  if (failure) {
    err << "vantrel: systemd did not reload or enable " << kUnitName << " (" << failure.message
        << "); run: systemctl daemon-reload && systemctl enable " << kUnitName << "\n";
    return 1;
  }
  out << "Installed and enabled " << kUnitName << "; start it with: systemctl start " << kUnitName
      << "\n";
  return 0;
}

int UninstallService(std::ostream& out, std::ostream& err) {
  SystemdManager systemd;
  Error failure = systemd.DisableUnit();
  const std::filesystem::path packaged = PackagedUnitPath();
  if (!packaged.empty()) {
    out << packaged.string() << " belongs to the vantrel package and stays; remove it with: "
        << "apt-get remove vantrel\n";
  } else {
    // The account stays, as do its folders: the settings and the log are still its files.
    for (const std::filesystem::path& file : {UnitPath(), SysusersPath(), TmpfilesPath()}) {
      std::error_code error;
      if (!std::filesystem::remove(file, error) && error) {
        err << "vantrel: cannot remove " << file.string() << ": " << error.message() << "\n";
        return 1;
      }
      out << "Removed " << file.string() << "\n";
    }
  }
  if (!failure) failure = systemd.Reload();
  if (failure) {
    err << "vantrel: systemd did not disable or reload (" << failure.message
        << "); run: systemctl disable " << kUnitName << " && systemctl daemon-reload\n";
    return 1;
  }
  out << (packaged.empty() ? "Uninstalled " : "Disabled ") << kUnitName << "\n";
  return 0;
}

void ReportServiceError(const std::string& text) noexcept {
  // Under systemd standard error is the journal already; under a root (tests, demos) the
  // machine's log is none of our business.
  if (std::getenv("JOURNAL_STREAM") != nullptr || RootFolder() != nullptr) return;
  // Through syslog, which the journal takes in, so that no library is needed for it.
  ::openlog("vantrel", LOG_PID, LOG_DAEMON);
  ::syslog(LOG_ERR, "%s", text.c_str());
  ::closelog();
}

void ReportServiceWarning(const std::string&) noexcept {}

ServiceHelp ServiceHelpText() {
  return {
      "Without a switch, vantrel is the dynamic DNS update service, in the foreground\n"
      "until it is stopped (SIGTERM or Ctrl-C).",
      "write and enable the systemd unit VantrelService.service", "disable and remove it",
      "/etc/vantrel/settings.json; edit them with vantrelctl or vantrel-admin."};
}

}  // namespace vantrel::platform
