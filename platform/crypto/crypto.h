#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::platform {

class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The 20-byte SHA-1 digest of `data`.
std::string Sha1(std::string_view data);

// RC4 of `data` under `key` (no key-stream bytes dropped); the same call enciphers and
// deciphers. Throws CryptoError when the system's OpenSSL offers no RC4.
std::string Rc4(std::string_view key, std::string_view data);

}  // namespace vantrel::platform
