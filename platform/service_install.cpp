#include "platform/service_install.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <ostream>

#include "platform/paths.h"

namespace vantrel::platform {

namespace {

constexpr const char* kUnitName = "VantrelService.service";

std::filesystem::path UnitPath() {
  return SystemPath(std::string("/etc/systemd/system/") + kUnitName);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// One connection to the system bus's systemd manager; every call reports its own failure.
class SystemdManager {
 public:
  SystemdManager() { open_error_ = sd_bus_open_system(&bus_); }
  SystemdManager(const SystemdManager&) = delete;
  SystemdManager& operator=(const SystemdManager&) = delete;
  ~SystemdManager() { sd_bus_flush_close_unref(bus_); }

  // Empty on success, else what went wrong.
  std::string Call(const char* method, bool with_unit, bool with_force) {
    if (open_error_ < 0) {
      return std::string("cannot connect to the system bus: ") + std::strerror(-open_error_);
    }
    sd_bus_message* request = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = sd_bus_message_new_method_call(bus_, &request, "org.freedesktop.systemd1",
                                           "/org/freedesktop/systemd1",
                                           "org.freedesktop.systemd1.Manager", method);
    if (r >= 0 && with_unit) r = sd_bus_message_append(request, "as", 1, kUnitName);
    if (r >= 0 && with_unit) r = sd_bus_message_append(request, "b", 0);
    if (r >= 0 && with_force) r = sd_bus_message_append(request, "b", 1);
    if (r >= 0) r = sd_bus_call(bus_, request, 0, &error, &reply);
    std::string result;
    if (r < 0) {
      result = std::string(method) + ": " +
               (error.message != nullptr ? error.message : std::strerror(-r));
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(request);
    return result;
  }

 private:
  sd_bus* bus_ = nullptr;
  int open_error_ = 0;
};

}  // namespace

ServiceCommand ParseServiceCommand(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--")) {
      arg.remove_prefix(2);
    } else if (arg.starts_with("-") || arg.starts_with("/")) {
      arg.remove_prefix(1);
    } else {
      continue;
    }
    const std::string word = Lower(arg);
    if (word == "install") return ServiceCommand::Install;
    if (word == "uninstall") return ServiceCommand::Uninstall;
  }
  return ServiceCommand::Run;
}

std::string ServiceUnitText(const std::filesystem::path& executable, std::string_view log_dir) {
  std::string text =
      "[Unit]\n"
      "Description=Dynamic DNS updater\n"
      "Wants=network-online.target\n"
      "After=network-online.target\n"
      "\n"
      "[Service]\n"
      "Type=notify\n"
      "ExecStart=" +
      executable.string() +
      "\n"
      "NoNewPrivileges=yes\n"
      "ProtectSystem=full\n"
      "ProtectHome=read-only\n"
      "PrivateDevices=yes\n"
      "ReadWritePaths=/etc/vantrel\n";
  // "-": a log folder that does not exist yet must not keep the service from starting.
  if (!log_dir.empty()) text += "ReadWritePaths=-" + std::string(log_dir) + "\n";
  text +=
      "\n"
      "[Install]\n"
      "WantedBy=multi-user.target\n";
  return text;
}

int InstallService(const std::filesystem::path& executable, std::string_view log_dir,
                   std::ostream& out, std::ostream& err) {
  const std::filesystem::path unit = UnitPath();
  std::error_code error;
  std::filesystem::create_directories(unit.parent_path(), error);
  {
    std::ofstream file(unit, std::ios::trunc);
    file << ServiceUnitText(executable, log_dir);
    file.close();
    if (!file) {
      err << "vantrel: cannot write the unit " << unit.string() << "\n";
      return 1;
    }
  }
  out << "Wrote " << unit.string() << "\n";
  SystemdManager systemd;
  std::string failure = systemd.Call("Reload", false, false);
  if (failure.empty()) failure = systemd.Call("EnableUnitFiles", true, true);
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
  std::string failure = systemd.Call("DisableUnitFiles", true, false);
  const std::filesystem::path unit = UnitPath();
  std::error_code error;
  if (!std::filesystem::remove(unit, error) && error) {
    err << "vantrel: cannot remove " << unit.string() << ": " << error.message() << "\n";
    return 1;
  }
  out << "Removed " << unit.string() << "\n";
  if (failure.empty()) failure = systemd.Call("Reload", false, false);
  if (!failure.empty()) {
    err << "vantrel: systemd did not disable or reload (" << failure << "); run: systemctl disable "
        << kUnitName << " && systemctl daemon-reload\n";
    return 1;
  }
  out << "Uninstalled " << kUnitName << "\n";
  return 0;
}

}  // namespace vantrel::platform
