#pragma once

#include <windows.h>

#include <sddl.h>  // after windows.h, on which it builds

namespace vantrel::platform {

// A security descriptor made from SDDL text, for the objects that only SYSTEM and
// Administrators may use. Empty when the text cannot be made into one (GetLastError says why).
class SecurityDescriptor {
 public:
  explicit SecurityDescriptor(const wchar_t* sddl) {
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor_,
                                                                nullptr)) {
      descriptor_ = nullptr;
    }
  }
  SecurityDescriptor(const SecurityDescriptor&) = delete;
  SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;
  ~SecurityDescriptor() { ::LocalFree(descriptor_); }

  explicit operator bool() const { return descriptor_ != nullptr; }
  PSECURITY_DESCRIPTOR Get() const { return descriptor_; }
  // For a Create call: the descriptor, not inherited by child processes.
  SECURITY_ATTRIBUTES Attributes() const {
    return {sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE};
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

}  // namespace vantrel::platform
