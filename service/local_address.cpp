// placeholder until built
#include "service/vantrel_service.h"
namespace vantrel {
bool TVantrelService::GetLocalAddress(std::string_view, AddressFamily) { return false; }
}  // namespace vantrel
