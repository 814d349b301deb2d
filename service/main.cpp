#include <filesystem>
#include <iostream>

#include "platform/service_host.h"
#include "platform/service_install.h"
#include "service/command_line.h"
#include "service/vantrel_service.h"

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
  try {
    // Constructed before the switches are acted on, as the service framework does, so that
    // installing also creates the settings store.
    vantrel::TVantrelService service;
    switch (command.action) {
      case ProgramAction::Install: {
        std::error_code error;
        auto self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) self = std::filesystem::absolute(argv[0]);
        return vantrel::platform::InstallService(self, service.LogDir, std::cout, std::cerr);
      }
      case ProgramAction::Uninstall:
        return vantrel::platform::UninstallService(std::cout, std::cerr);
      case ProgramAction::Once:
        if (service.URLUpdate.empty() && service.URLUpdate6.empty()) {
          std::cerr << "vantrel: no update URL is set; nothing to check\n";
          return 1;
        }
        service.OnLogLine = [](std::string_view line) { std::cerr << line << "\n"; };
        return service.RunOnce(command.force) ? 0 : 1;
      default: {
        vantrel::platform::ServiceHost host(service.Timer1);
        host.OnContinue = [&service] { service.ServiceContinue(); };
        service.ServiceExecute(host);
        return 0;
      }
    }
  } catch (const std::exception& error) {
    std::cerr << "vantrel: " << error.what() << "\n";
  }
  return 1;
}
