#include <filesystem>
#include <iostream>
#include <memory>

#include "platform/service_host.h"
#include "platform/service_install.h"
#include "service/vantrel_service.h"

namespace {

// Runs the service until it is stopped. A reload builds a new service object, so the settings
// are read exactly as at a start; when that fails, the running object carries on.
int RunService(std::unique_ptr<vantrel::TVantrelService> service) {
  vantrel::platform::ServiceHost host(service->Timer1);
  for (;;) {
    host.OnContinue = [&service] { service->ServiceContinue(); };
    service->ServiceExecute(host);
    if (host.Terminated()) return 0;
    try {
      auto fresh = std::make_unique<vantrel::TVantrelService>();
      service = std::move(fresh);
      host.UseTimer(service->Timer1);
    } catch (const std::exception& error) {
      std::cerr << "vantrel: reload failed, the settings in force stay: " << error.what() << "\n";
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  using vantrel::platform::ServiceCommand;
  try {
    // Constructed before the switches are looked at, as the service framework does, so that
    // installing also creates the settings store.
    auto service = std::make_unique<vantrel::TVantrelService>();
    switch (vantrel::platform::ParseServiceCommand(argc, argv)) {
      case ServiceCommand::Install: {
        std::error_code error;
        auto self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) self = std::filesystem::absolute(argv[0]);
        return vantrel::platform::InstallService(self, service->LogDir, std::cout, std::cerr);
      }
      case ServiceCommand::Uninstall:
        return vantrel::platform::UninstallService(std::cout, std::cerr);
      case ServiceCommand::Run:
        return RunService(std::move(service));
    }
  } catch (const std::exception& error) {
    std::cerr << "vantrel: " << error.what() << "\n";
  }
  return 1;
}
