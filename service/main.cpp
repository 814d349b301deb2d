#include <iostream>
#include <memory>
#include <string>

#include "platform/log/standard_error.h"
#include "platform/service/instance_lock.h"
#include "platform/service/service_host.h"
#include "platform/service/service_install.h"
#include "service/command_line.h"
#include "service/vantrel_service.h"

namespace {

// Runs the service until it is stopped. A reload builds a new service object, so the settings
// are read exactly as at a start; when that fails, the running object carries on.
void RunUntilStopped(vantrel::platform::ServiceHost& host,
                     std::unique_ptr<vantrel::TVantrelService>& service) {
  for (;;) {
    host.OnContinue = [&service] { service->ServiceContinue(); };
    service->ServiceExecute(host);
    if (host.Terminated()) return;
    try {
      auto fresh = std::make_unique<vantrel::TVantrelService>();
      service = std::move(fresh);
      host.UseTimer(service->Timer1);
    } catch (const std::exception& error) {
      vantrel::platform::WriteStandardError(
          std::string("vantrel: reload failed, the settings in force stay: ") + error.what(),
          vantrel::platform::Priority::Error);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  using vantrel::ProgramAction;
  const vantrel::CommandLine command = vantrel::ParseCommandLine(argc, argv);
  // Answered before the service object exists, so that they create nothing.
  switch (command.action) {
    case ProgramAction::Help:
      std::cout << vantrel::UsageText();
      return 0;
    case ProgramAction::Version:
      std::cout << vantrel::VersionText() << "\n";
      return 0;
    case ProgramAction::Usage:
      std::cerr << "vantrel: " << command.error << "\n\n" << vantrel::UsageText();
      return 2;
    default:
      break;
  }
  // Run as a service, standard error reaches no one: failures go to the system's report too.
  const char* failing = "VantrelService could not start";
  try {
    // Constructed before the switches are acted on, as the service framework does, so that
    // installing also creates the settings store.
    auto service = std::make_unique<vantrel::TVantrelService>();
    switch (command.action) {
      case ProgramAction::Install:
        return vantrel::platform::InstallService(argv[0], service->Config.LogDir, std::cout,
                                                 std::cerr);
      case ProgramAction::Uninstall:
        return vantrel::platform::UninstallService(std::cout, std::cerr);
      case ProgramAction::Once:
        if (!service->AnyFamilyTakesPart()) {
          std::cerr << "vantrel: no update URL is set; nothing to check\n";
          return 1;
        }
        // Under systemd the lines reach the journal through the log writer, at their priority.
        if (!vantrel::platform::StandardErrorIsJournal()) {
          service->OnLogLine = [](std::string_view line) { std::cerr << line << "\n"; };
        }
        if (service->RunOnce(command.force)) return 0;
        for (const std::string& refusal : service->RefusedUpdates()) {
          std::cerr << "vantrel: " << refusal << "\n";
        }
        return 1;
      default: {  // Run; help, version and usage were answered above
        // Two services on one machine would share the log and call the provider twice.
        // --once stays allowed beside it: it is an explicit request.
        std::string holder;
        const auto lock = vantrel::platform::InstanceLock::Take(holder);
        if (!lock) {
          const std::string message =
              "Vantrel is already running" + (holder.empty() ? "" : " (as " + holder + ")");
          vantrel::platform::WriteStandardError(message, vantrel::platform::Priority::Error);
          vantrel::platform::ReportServiceError(message);
          return 1;
        }
        failing = "VantrelService stopped after an error";
        return vantrel::platform::RunService(
            service->Timer1,
            [&service](vantrel::platform::ServiceHost& host) { RunUntilStopped(host, service); });
      }
    }
  } catch (const std::exception& error) {
    // Under systemd this is the reason the journal gives for a failed start.
    vantrel::platform::WriteStandardError(std::string("vantrel: ") + error.what(),
                                          vantrel::platform::Priority::Error);
    if (command.action == ProgramAction::Run) {
      vantrel::platform::ReportServiceError(std::string(failing) + ": " + error.what());
    }
  }
  return 1;
}
