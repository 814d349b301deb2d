# libcurl for the Windows build: static, Schannel, cross-built by scripts/windows-deps into
# the build tree (Debian packages none for mingw).
set(VANTREL_CURL_PREFIX "${PROJECT_BINARY_DIR}/deps/curl" CACHE PATH
    "Prefix of the cross-built static libcurl (scripts/windows-deps)")
find_path(VANTREL_CURL_INCLUDE curl/curl.h PATHS "${VANTREL_CURL_PREFIX}/include"
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_library(VANTREL_CURL_LIBRARY NAMES libcurl.a PATHS "${VANTREL_CURL_PREFIX}/lib"
             NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VANTREL_CURL_INCLUDE OR NOT VANTREL_CURL_LIBRARY)
  message(FATAL_ERROR "no libcurl in ${VANTREL_CURL_PREFIX}: run scripts/windows-deps first")
endif()
add_library(CURL::libcurl STATIC IMPORTED)
set_target_properties(CURL::libcurl PROPERTIES
  IMPORTED_LOCATION "${VANTREL_CURL_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${VANTREL_CURL_INCLUDE}"
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;secur32;bcrypt;advapi32")
