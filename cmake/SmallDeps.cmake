# libcurl and OpenSSL for the small build: static, built by scripts/small-deps into the build
# tree from Debian's source packages, so that only what the programs use is linked in.
set(VANTREL_SMALL_DEPS "${PROJECT_BINARY_DIR}/deps" CACHE PATH
    "Folder of the static OpenSSL and libcurl (scripts/small-deps)")
foreach(_file openssl/include/openssl/ssl.h openssl/lib/libssl.a openssl/lib/libcrypto.a
              curl/include/curl/curl.h curl/lib/libcurl.a)
  if(NOT EXISTS "${VANTREL_SMALL_DEPS}/${_file}")
    message(FATAL_ERROR "no ${_file} in ${VANTREL_SMALL_DEPS}: run scripts/small-deps first")
  endif()
endforeach()
find_package(Threads REQUIRED)

add_library(OpenSSL::Crypto STATIC IMPORTED)
set_target_properties(OpenSSL::Crypto PROPERTIES
  IMPORTED_LOCATION "${VANTREL_SMALL_DEPS}/openssl/lib/libcrypto.a"
  INTERFACE_INCLUDE_DIRECTORIES "${VANTREL_SMALL_DEPS}/openssl/include"
  INTERFACE_LINK_LIBRARIES Threads::Threads)
add_library(OpenSSL::SSL STATIC IMPORTED)
set_target_properties(OpenSSL::SSL PROPERTIES
  IMPORTED_LOCATION "${VANTREL_SMALL_DEPS}/openssl/lib/libssl.a"
  INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)
add_library(CURL::libcurl STATIC IMPORTED)
set_target_properties(CURL::libcurl PROPERTIES
  IMPORTED_LOCATION "${VANTREL_SMALL_DEPS}/curl/lib/libcurl.a"
  INTERFACE_INCLUDE_DIRECTORIES "${VANTREL_SMALL_DEPS}/curl/include"
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES OpenSSL::SSL)

# Linked in, the C++ runtime brings only what the programs use, and none of its own relocated
# data: about 50 kB less private memory per process. The two libraries are built with a section
# per function and table, so that the tables nothing refers to are left out too, as each one
# left in is relocated at start.
add_link_options(-static-libstdc++ -static-libgcc -Wl,--gc-sections)

# The error texts, loaded by the first error instead of at start; every program that links
# OpenSSL gets the loader.
add_library(vantrel_openssl_error_texts OBJECT
            ${PROJECT_SOURCE_DIR}/platform/system/linux/openssl_error_texts.cpp)
target_include_directories(vantrel_openssl_error_texts PRIVATE
                           "${VANTREL_SMALL_DEPS}/openssl/include")
vantrel_target_defaults(vantrel_openssl_error_texts)
set_target_properties(OpenSSL::Crypto PROPERTIES
  INTERFACE_LINK_LIBRARIES "Threads::Threads;$<TARGET_OBJECTS:vantrel_openssl_error_texts>"
  INTERFACE_LINK_OPTIONS "-Wl,--wrap=ERR_error_string_n")
