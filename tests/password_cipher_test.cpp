#include "common/password_cipher.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// Cipher texts that the Windows default provider produces for the same key material.
TEST(PasswordCipher, MatchesTheProviderByteForByte) {
  struct Vector {
    const char* key_material;
    const char* plain;
    const char* cipher_hex;
  };
  const Vector vectors[] = {
      {"XY", "secret", "882812dd2d0d"},
      {"XYhttp://example.com/update?ip=%IP%", "p@ssw0rd", "b6a14d625285c46d"},
      {"", "x", "cc"},
      {"XY", "pMssword", "8b0002dc3f16a968"},
  };
  for (const Vector& v : vectors) {
    const std::string cipher = TransformPassword(v.plain, v.key_material, true);
    EXPECT_EQ(Hex(cipher), v.cipher_hex) << v.key_material << " / " << v.plain;
    EXPECT_EQ(TransformPassword(cipher, v.key_material, false), v.plain);
  }
}

TEST(PasswordCipher, EmptyTextStaysEmpty) {
  EXPECT_EQ(TransformPassword("", "XY", true), "");
  EXPECT_EQ(TransformPassword("", "XY", false), "");
}

TEST(PasswordCipher, KeyMaterialHoldsBothUpdateUrls) {
  const std::string material = PasswordKeyMaterial("http://a/%IP%", "http://[b]/%IP%");
  EXPECT_EQ(material.size(), 2 + std::string("http://a/%IP%http://[b]/%IP%").size());
  EXPECT_TRUE(material.ends_with("http://a/%IP%http://[b]/%IP%"));

  const std::string cipher = TransformPassword("hunter2", material, true);
  const std::string other = PasswordKeyMaterial("http://c/%IP%", "http://[b]/%IP%");
  const std::string wrong = TransformPassword(cipher, other, false);
  EXPECT_EQ(wrong.size(), 7u);
  EXPECT_NE(wrong, "hunter2");
}

}  // namespace
}  // namespace vantrel
