#include <iostream>
#include <memory>

#include "platform/service_host.h"
#include "platform/service_install.h"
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
      case ServiceCommand::Install:
        return vantrel::platform::InstallService(argv[0], service->LogDir, std::cout, std::cerr);
      case ServiceCommand::Uninstall:
        return vantrel::platform::UninstallService(std::cout, std::cerr);
      case ServiceCommand::Run:
        return vantrel::platform::RunService(
            service->Timer1,
            [&service](vantrel::platform::ServiceHost& host) { RunUntilStopped(host, service); });
    }
  } catch (const std::exception& error) {
    std::cerr << "vantrel: " << error.what() << "\n";
  }
  return 1;
}
