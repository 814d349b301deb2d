#include <filesystem>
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
      case ServiceCommand::Install: {
        std::error_code error;
        auto self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) self = std::filesystem::absolute(argv[0]);
        return vantrel::platform::InstallService(self, service.LogDir, std::cout, std::cerr);
      }
      case ServiceCommand::Uninstall:
        return vantrel::platform::UninstallService(std::cout, std::cerr);
      case ServiceCommand::Run: {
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
