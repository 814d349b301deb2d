#include "tests/support/key_access.h"

#include <windows.h>

#include <sddl.h>  // after windows.h, on which it builds

#include <vector>

namespace vantrel::test {

std::wstring KeyAccessText(const std::wstring& key) {
  HKEY handle = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, READ_CONTROL | KEY_WOW64_32KEY,
                      &handle) != ERROR_SUCCESS) {
    return L"(cannot open the key)";
  }
  DWORD size = 0;
  ::RegGetKeySecurity(handle, DACL_SECURITY_INFORMATION, nullptr, &size);
  std::vector<BYTE> descriptor(size);
  const LSTATUS status =
      ::RegGetKeySecurity(handle, DACL_SECURITY_INFORMATION, descriptor.data(), &size);
  ::RegCloseKey(handle);
  wchar_t* text = nullptr;
  if (status != ERROR_SUCCESS ||
      !::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    return L"(cannot read the access list)";
  }
  std::wstring result(text);
  ::LocalFree(text);
  return result;
}

}  // namespace vantrel::test
