#include "tests/support/fake_systemd.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace vantrel::test {

namespace {

using std::chrono_literals::operator""s;

constexpr const char* kAddressVariable = "DBUS_SYSTEM_BUS_ADDRESS";

}  // namespace

std::string ScenarioName(SystemdScenario scenario) {
  switch (scenario) {
    case SystemdScenario::Running:
      return "running";
    case SystemdScenario::Stopped:
      return "stopped";
    case SystemdScenario::StopPending:
      return "stop-pending";
    case SystemdScenario::StartPending:
      return "start-pending";
    case SystemdScenario::Paused:
      return "paused";
    case SystemdScenario::RunningHeld:
      return "running-held";
    case SystemdScenario::PausedHeld:
      return "paused-held";
    case SystemdScenario::NotInstalled:
      return "not-installed";
    case SystemdScenario::StuckStopping:
      return "stuck-stopping";
    case SystemdScenario::StuckStarting:
      return "stuck-starting";
    case SystemdScenario::StartFails:
      return "start-fails";
    case SystemdScenario::StartRefused:
      return "start-refused";
    case SystemdScenario::QueryFails:
      return "query-fails";
    case SystemdScenario::NoManager:
      return "no-manager";
    case SystemdScenario::NoBus:
      return "no-bus";
  }
  return "";
}

namespace {

std::filesystem::path MakeFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "vantrel-systemd-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// A bus open to every client, with no service activation and no system policy.
std::string BusConfig(const std::filesystem::path& socket) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <listen>unix:path=" +
         socket.string() +
         "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

// Started through setpriv so that the child dies with the test, even when the test is killed
// before its destructors run.
std::unique_ptr<ChildProcess> StartChild(std::vector<std::string> argv,
                                         const std::filesystem::path& output_folder) {
  std::filesystem::create_directories(output_folder);
  argv.insert(argv.begin(), {"/usr/bin/setpriv", "--pdeathsig", "KILL", "--"});
  return std::make_unique<ChildProcess>(argv, std::map<std::string, std::string>{}, output_folder);
}

}  // namespace

FakeSystemd::FakeSystemd(SystemdScenario scenario) : folder_{MakeFolder()} {
  std::string address = "unix:path=" + (folder_.path / "absent").string();
  if (scenario != SystemdScenario::NoBus) {
    std::ofstream(folder_.path / "bus.conf") << BusConfig(folder_.path / "system_bus_socket");
    bus_ =
        StartChild({"/usr/bin/dbus-daemon", "--config-file=" + (folder_.path / "bus.conf").string(),
                    "--nofork", "--nopidfile", "--nosyslog", "--print-address"},
                   folder_.path / "bus");
    if (!WaitUntil([&] { return bus_->Stdout().find('\n') != std::string::npos; }, 10s)) {
      throw std::runtime_error("the private dbus-daemon did not start: " + bus_->Stderr());
    }
    const std::string printed = bus_->Stdout();
    address = printed.substr(0, printed.find('\n'));
  }
  if (scenario != SystemdScenario::NoBus && scenario != SystemdScenario::NoManager) {
    fake_ =
        StartChild({"/usr/bin/python3", VANTREL_FAKE_SYSTEMD, "--address", address, "--scenario",
                    ScenarioName(scenario), "--record", (folder_.path / "record.txt").string()},
                   folder_.path / "fake");
    if (!WaitUntil([&] { return fake_->Stdout().find("ready\n") != std::string::npos; }, 20s)) {
      throw std::runtime_error("the fake systemd did not start: " + fake_->Stderr());
    }
  }
  if (const char* saved = std::getenv(kAddressVariable)) saved_address_ = saved;
  ::setenv(kAddressVariable, address.c_str(), 1);
}

FakeSystemd::~FakeSystemd() {
  if (saved_address_) {
    ::setenv(kAddressVariable, saved_address_->c_str(), 1);
  } else {
    ::unsetenv(kAddressVariable);
  }
}

FakeSystemd::Folder::~Folder() {
  std::error_code error;
  std::filesystem::remove_all(path, error);
}

std::vector<std::string> FakeSystemd::Calls() const { return Recorded("call"); }

std::vector<std::string> FakeSystemd::Requests() const {
  std::vector<std::string> requests;
  for (const std::string& call : Calls()) {
    if (call.starts_with("StartUnit ") || call.starts_with("StopUnit ")) requests.push_back(call);
  }
  return requests;
}

std::vector<std::string> FakeSystemd::States() const { return Recorded("state"); }

std::vector<std::string> FakeSystemd::Recorded(const std::string& kind) const {
  std::vector<std::string> lines;
  std::istringstream record(ReadFile(folder_.path / "record.txt"));
  const std::string prefix = kind + " ";
  for (std::string line; std::getline(record, line);) {
    if (line.starts_with(prefix)) lines.push_back(line.substr(prefix.size()));
  }
  return lines;
}

}  // namespace vantrel::test
