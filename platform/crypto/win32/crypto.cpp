#include "platform/crypto/crypto.h"

// windows.h (through win32_text.h) must come before wincrypt.h.
#include "platform/system/win32/win32_text.h"

#include <wincrypt.h>

#include <limits>

namespace vantrel::platform {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw CryptoError(what + " (" + Win32ErrorText(::GetLastError()) + ")");
}

// An ephemeral context: no key container is created or touched.
class Provider {
 public:
  explicit Provider(const wchar_t* name) {
    if (!::CryptAcquireContextW(&handle_, nullptr, name, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
      Fail("cannot open the cryptographic provider");
    }
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  ~Provider() { ::CryptReleaseContext(handle_, 0); }
  HCRYPTPROV Get() const { return handle_; }

 private:
  HCRYPTPROV handle_ = 0;
};

class Hash {
 public:
  Hash(const Provider& provider, ALG_ID algorithm) {
    if (!::CryptCreateHash(provider.Get(), algorithm, 0, 0, &handle_)) Fail("cannot create a hash");
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;
  ~Hash() { ::CryptDestroyHash(handle_); }
  HCRYPTHASH Get() const { return handle_; }

 private:
  HCRYPTHASH handle_ = 0;
};

class Key {
 public:
  Key(const Provider& provider, const std::string& blob) {
    if (!::CryptImportKey(provider.Get(), reinterpret_cast<const BYTE*>(blob.data()),
                          static_cast<DWORD>(blob.size()), 0, 0, &handle_)) {
      Fail("cannot set the RC4 key");
    }
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { ::CryptDestroyKey(handle_); }
  HCRYPTKEY Get() const { return handle_; }

 private:
  HCRYPTKEY handle_ = 0;
};

DWORD ByteCount(std::string_view data) {
  if (data.size() > std::numeric_limits<DWORD>::max() / 2) {
    throw CryptoError("the text is too long to encipher");
  }
  return static_cast<DWORD>(data.size());
}

}  // namespace

std::string Sha1(std::string_view data) {
  Provider provider(nullptr);
  Hash hash(provider, CALG_SHA1);
  if (!::CryptHashData(hash.Get(), reinterpret_cast<const BYTE*>(data.data()), ByteCount(data),
                       0)) {
    Fail("SHA-1 failed");
  }
  std::string digest(20, '\0');
  DWORD length = static_cast<DWORD>(digest.size());
  if (!::CryptGetHashParam(hash.Get(), HP_HASHVAL, reinterpret_cast<BYTE*>(digest.data()), &length,
                           0)) {
    Fail("SHA-1 failed");
  }
  digest.resize(length);
  return digest;
}

std::string Rc4(std::string_view key, std::string_view data) {
  // The key is imported as it is, so the result does not depend on how a provider derives
  // keys; the enhanced provider takes RC4 keys up to 128 bits.
  Provider provider(MS_ENHANCED_PROV_W);
  BLOBHEADER header{PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0, CALG_RC4};
  const auto key_length = static_cast<DWORD>(key.size());
  std::string blob(reinterpret_cast<const char*>(&header), sizeof header);
  blob.append(reinterpret_cast<const char*>(&key_length), sizeof key_length);
  blob.append(key);
  Key imported(provider, blob);
  SecureZeroMemory(blob.data(), blob.size());

  std::string out(data);
  DWORD length = ByteCount(out);
  if (!out.empty() && !::CryptEncrypt(imported.Get(), 0, TRUE, 0,
                                      reinterpret_cast<BYTE*>(out.data()), &length, length)) {
    Fail("RC4 failed");
  }
  out.resize(length);
  return out;
}

}  // namespace vantrel::platform
