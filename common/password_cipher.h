#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The key material for both stored passwords: the build's fixed two-character text, then the
// IPv4 and the IPv6 update URL.
std::string PasswordKeyMaterial(std::string_view url_update, std::string_view url_update6);

// Enciphers (or deciphers) `text` with RC4 under the first 16 bytes of SHA-1(key material),
// the key the Windows default provider derives; both directions are the same operation. An
// empty text gives an empty result without any cryptographic call. Throws
// platform::CryptoError when the system offers no RC4.
std::string TransformPassword(std::string_view text, std::string_view key_material, bool encipher);

}  // namespace vantrel
