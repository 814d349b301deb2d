// The small build's OpenSSL does not load its error texts at start: their index costs each
// process about 45 kB that an idle service would hold for nothing. They are loaded here, by the
// first error that is turned into text, by our code or by libcurl's; the link sends every call
// of ERR_error_string_n through this one.
#include <openssl/err.h>

#include <cstddef>
#include <mutex>

extern "C" {
// OpenSSL's own loaders, which its start-up would call.
int ossl_err_load_crypto_strings();
int ossl_err_load_SSL_strings();

void __real_ERR_error_string_n(unsigned long code, char* text, std::size_t size);

void __wrap_ERR_error_string_n(unsigned long code, char* text, std::size_t size) {
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    ossl_err_load_crypto_strings();
    ossl_err_load_SSL_strings();
  });
  __real_ERR_error_string_n(code, text, size);
}
}
