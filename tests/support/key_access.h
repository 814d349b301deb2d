#pragma once

// Windows only: the access list of a registry key, as the tests read it back.
#include <string>

namespace vantrel::test {

// The DACL of `key` below HKEY_LOCAL_MACHINE (32-bit view) as SDDL text, such as
// "D:P(A;CI;KA;;;SY)"; a text in brackets saying what failed otherwise.
std::wstring KeyAccessText(const std::wstring& key);

}  // namespace vantrel::test
