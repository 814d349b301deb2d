#include <iostream>

#include "platform/service_host.h"
#include "platform/service_install.h"
#include "service/vantrel_service.h"

int main(int argc, char** argv) {
  using vantrel::platform::ServiceCommand;
  try {
    // Constructed before the switches are looked at, as the service framework does, so that
    // installing also creates the settings store.
    vantrel::TVantrelService service;
    switch (vantrel::platform::ParseServiceCommand(argc, argv)) {
      case ServiceCommand::Install:
        return vantrel::platform::InstallService(argv[0], service.LogDir, std::cout, std::cerr);
      case ServiceCommand::Uninstall:
        return vantrel::platform::UninstallService(std::cout, std::cerr);
      case ServiceCommand::Run:
        return vantrel::platform::RunService(
            service.Timer1, [&service](vantrel::platform::ServiceHost& host) {
              host.OnContinue = [&service] { service.ServiceContinue(); };
              service.ServiceExecute(host);
            });
    }
  } catch (const std::exception& error) {
    std::cerr << "vantrel: " << error.what() << "\n";
  }
  return 1;
}
