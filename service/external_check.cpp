// placeholder until built
#include "service/vantrel_service.h"
namespace vantrel {
std::string TVantrelService::CheckExternalAddress(AddressFamily) { return {}; }
}  // namespace vantrel
