// placeholder until built
#include "service/address_text.h"
namespace vantrel {
std::string ExtractAddress(std::string_view, AddressFamily) { return {}; }
std::string NormalizeIPv6Text(std::string_view text) { return std::string(text); }
}  // namespace vantrel
