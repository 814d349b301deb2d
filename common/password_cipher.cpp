#include "common/password_cipher.h"

#include "platform/crypto/crypto.h"

namespace vantrel {

std::string PasswordKeyMaterial(std::string_view url_update, std::string_view url_update6) {
  std::string material(VANTREL_KEY_PREFIX);
  material.append(url_update);
  material.append(url_update6);
  return material;
}

std::string TransformPassword(std::string_view text, std::string_view key_material,
                              bool /*encipher*/) {
  if (text.empty()) return {};
  // The provider's default RC4 key from a SHA-1 hash is 128 bits, unsalted.
  const std::string key = platform::Sha1(key_material).substr(0, 16);
  return platform::Rc4(key, text);
}

}  // namespace vantrel
