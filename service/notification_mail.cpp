// placeholder until built
#include "service/vantrel_service.h"
namespace vantrel {
void TVantrelService::SendChangeNotification(const std::string&, AddressFamily) {}
}  // namespace vantrel
