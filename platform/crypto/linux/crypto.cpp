#include "platform/crypto/crypto.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>

#include "platform/system/c_handle.h"
#include "platform/system/error_text.h"

namespace vantrel::platform {

namespace {

using LibCtx = CHandle<OSSL_LIB_CTX, OSSL_LIB_CTX_free>;
using Provider = CHandle<OSSL_PROVIDER, OSSL_PROVIDER_unload>;
using Cipher = CHandle<EVP_CIPHER, EVP_CIPHER_free>;
using CipherCtx = CHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

[[noreturn]] void Fail(const std::string& what) {
  throw CryptoError(what + " (" + OpenSslErrorText() + ")");
}

}  // namespace

std::string Sha1(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha1(), nullptr) != 1) {
    Fail("SHA-1 failed");
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string Rc4(std::string_view key, std::string_view data) {
  // RC4 lives in OpenSSL's legacy provider. It is loaded into a context of its own, so the
  // rest of the process keeps the default provider set.
  LibCtx context(OSSL_LIB_CTX_new());
  if (!context) Fail("cannot create an OpenSSL context");
  Provider legacy(OSSL_PROVIDER_load(context.get(), "legacy"));
  if (!legacy) Fail("cannot load OpenSSL's legacy provider for RC4");
  Cipher cipher(EVP_CIPHER_fetch(context.get(), "RC4", nullptr));
  if (!cipher) Fail("OpenSSL offers no RC4");
  CipherCtx state(EVP_CIPHER_CTX_new());
  if (!state) Fail("cannot create a cipher context");
  const OSSL_PARAM no_params[] = {OSSL_PARAM_END};
  if (EVP_CipherInit_ex2(state.get(), cipher.get(), nullptr, nullptr, 1, no_params) != 1 ||
      EVP_CIPHER_CTX_set_key_length(state.get(), static_cast<int>(key.size())) != 1 ||
      EVP_CipherInit_ex2(state.get(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         nullptr, 1, no_params) != 1) {
    Fail("cannot set the RC4 key");
  }
  std::string out(data.size(), '\0');
  int written = 0;
  if (!data.empty() &&
      EVP_CipherUpdate(state.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                       reinterpret_cast<const unsigned char*>(data.data()),
                       static_cast<int>(data.size())) != 1) {
    Fail("RC4 failed");
  }
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace vantrel::platform
