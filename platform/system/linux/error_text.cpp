#include "platform/system/error_text.h"

#include <openssl/err.h>

#include <array>
#include <system_error>

namespace vantrel::platform {

std::string ErrnoText(int error) { return std::generic_category().message(error); }

std::string OpenSslErrorText() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "no further detail";
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  return text.data();
}

}  // namespace vantrel::platform
