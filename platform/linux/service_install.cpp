#include "platform/service_install.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>

#include "platform/c_handle.h"
#include "platform/linux/service_unit_template.h"
#include "platform/paths.h"

namespace vantrel::platform {

namespace {

constexpr const char* kUnitName = "VantrelService.service";
constexpr std::string_view kExecutableField = "@VANTREL_EXECUTABLE@";
constexpr std::string_view kLogDirField = "@VANTREL_LOG_DIR@";

std::filesystem::path UnitPath() {
  return SystemPath(std::string("/etc/systemd/system/") + kUnitName);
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

// One connection to the system bus's systemd manager. Each call gives "" on success, else
// what went wrong.
class SystemdManager {
 public:
  SystemdManager() {
    sd_bus* bus = nullptr;
    open_error_ = sd_bus_open_system(&bus);
    bus_.reset(bus);
  }

  std::string Reload() { return Call("Reload", ""); }
  std::string EnableUnit() { return Call("EnableUnitFiles", "asbb", 1, kUnitName, 0, 1); }
  std::string DisableUnit() { return Call("DisableUnitFiles", "asb", 1, kUnitName, 0); }

 private:
  template <typename... Arguments>
  std::string Call(const char* method, const char* signature, Arguments... arguments) {
    if (open_error_ < 0) {
      return std::string("cannot connect to the system bus: ") + std::strerror(-open_error_);
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result = sd_bus_call_method(
        bus_.get(), "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
        "org.freedesktop.systemd1.Manager", method, &error, nullptr, signature, arguments...);
    std::string failure;
    if (result < 0) {
      failure = std::string(method) + ": " +
                (error.message != nullptr ? error.message : std::strerror(-result));
    }
    sd_bus_error_free(&error);
    return failure;
  }

  CHandle<sd_bus, sd_bus_flush_close_unref> bus_;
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
    const std::filesystem::path unit = UnitPath();
    std::filesystem::create_directories(unit.parent_path(), error);
    std::ofstream file(unit, std::ios::trunc);
    file << ServiceUnitText(executable, log_dir);
    file.close();
    if (!file) {
      err << "vantrel: cannot write the unit " << unit.string() << "\n";
      return 1;
    }
    out << "Wrote " << unit.string() << "\n";
  }
  SystemdManager systemd;
  std::string failure = systemd.Reload();
  if (failure.empty()) failure = systemd.EnableUnit();
  if (!failure.empty()) {
    err << "vantrel: systemd did not reload or enable " << kUnitName << " (" << failure
        << "); run: systemctl daemon-reload && systemctl enable " << kUnitName << "\n";
    return 1;
  }
  out << "Installed and enabled " << kUnitName << "; start it with: systemctl start " << kUnitName
      << "\n";
  return 0;
}

int UninstallService(std::ostream& out, std::ostream& err) {
  SystemdManager systemd;
  std::string failure = systemd.DisableUnit();
  const std::filesystem::path packaged = PackagedUnitPath();
  if (!packaged.empty()) {
    out << packaged.string() << " belongs to the vantrel package and stays; remove it with: "
        << "apt-get remove vantrel\n";
  } else {
    const std::filesystem::path unit = UnitPath();
    std::error_code error;
    if (!std::filesystem::remove(unit, error) && error) {
      err << "vantrel: cannot remove " << unit.string() << ": " << error.message() << "\n";
      return 1;
    }
    out << "Removed " << unit.string() << "\n";
  }
  if (failure.empty()) failure = systemd.Reload();
  if (!failure.empty()) {
    err << "vantrel: systemd did not disable or reload (" << failure << "); run: systemctl disable "
        << kUnitName << " && systemctl daemon-reload\n";
    return 1;
  }
  out << (packaged.empty() ? "Uninstalled " : "Disabled ") << kUnitName << "\n";
  return 0;
}

void ReportServiceError(const std::string&) noexcept {}

ServiceHelp ServiceHelpText() {
  return {
      "Without a switch, vantrel is the dynamic DNS update service, in the foreground\n"
      "until it is stopped (SIGTERM or Ctrl-C).",
      "write and enable the systemd unit VantrelService.service", "disable and remove it",
      "/etc/vantrel/settings.json; edit them with vantrelctl or vantrel-admin."};
}

}  // namespace vantrel::platform
