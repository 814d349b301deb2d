// placeholder until built
#include "service/vantrel_service.h"
namespace vantrel {
void TVantrelService::UpdateDns(const std::string&, AddressFamily) {}
}  // namespace vantrel
