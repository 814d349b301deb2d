#include "platform/settings/settings_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "common/ascii.h"
#include "platform/system/win32/security_descriptor.h"
#include "platform/system/win32/win32_text.h"

// The settings store on Windows: the registry key that SettingsFilePath() names, always in
// the 32-bit view (the key the original 32-bit programs use). A REG_SZ is a string value, a
// four-byte REG_DWORD an integer value; every other type reads as a value of another type.
// Text is UTF-8 here and UTF-16 in the registry.
namespace vantrel::platform {

namespace {

constexpr REGSAM kView = KEY_WOW64_32KEY;

[[noreturn]] void Fail(const std::filesystem::path& key, const std::string& what) {
  throw SettingsFileError("registry key " + key.string() + ": " + what);
}

[[noreturn]] void Fail(const std::filesystem::path& key, const std::string& what, LSTATUS status) {
  Fail(key, what + ": " + Win32ErrorText(static_cast<unsigned long>(status)));
}

// The key's name below HKEY_LOCAL_MACHINE.
std::wstring SubKey(const std::filesystem::path& key) {
  const std::wstring full = key.wstring();
  const std::wstring machine = L"HKEY_LOCAL_MACHINE\\";
  if (!full.starts_with(machine)) Fail(key, "is not below HKEY_LOCAL_MACHINE");
  return full.substr(machine.size());
}

// The key holds both passwords, whose cipher any user could undo: full control for SYSTEM
// and Administrators alone, and nothing inherited from SOFTWARE, where Users may read.
constexpr wchar_t kKeyAccess[] = L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)";

struct KeySecurity : SecurityDescriptor {
  explicit KeySecurity(const std::filesystem::path& key) : SecurityDescriptor(kKeyAccess) {
    if (!*this) Fail(key, "cannot build its access list", static_cast<LSTATUS>(::GetLastError()));
  }
};

class OpenKey {
 public:
  // Creates the key when it is missing, closed to users from the start.
  OpenKey(const std::filesystem::path& key, REGSAM access) {
    const KeySecurity security(key);
    SECURITY_ATTRIBUTES attributes = security.Attributes();
    const LSTATUS status =
        ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, SubKey(key).c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, access | kView, &attributes, &handle_, nullptr);
    if (status != ERROR_SUCCESS) Fail(key, "cannot open", status);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() { ::RegCloseKey(handle_); }
  HKEY Get() const { return handle_; }

 private:
  HKEY handle_ = nullptr;
};

StoredValue FromRegistry(DWORD type, const std::vector<BYTE>& data, DWORD size) {
  if (type == REG_DWORD && size == sizeof(DWORD)) {
    DWORD number = 0;
    std::memcpy(&number, data.data(), sizeof number);
    return StoredValue::Integer(static_cast<std::int32_t>(number));
  }
  if (type != REG_SZ) return {};
  // The whole byte count is read, so a NUL inside the text (cipher text may hold one) is
  // kept; only the terminator the writer added is dropped.
  std::wstring text(size / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
  if (!text.empty() && text.back() == L'\0') text.pop_back();
  return StoredValue::String(WideToUtf8(text));
}

// UTF-16 of a value's text with its terminator; text that is not UTF-8 is refused rather
// than stored altered.
std::wstring StrictWide(const std::filesystem::path& key, const std::string& name,
                        const std::string& utf8) {
  if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 4)) {
    Fail(key, "value " + name + " is too long");
  }
  const int length = static_cast<int>(utf8.size());
  const int needed = length == 0 ? 0
                                 : ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                                         length, nullptr, 0);
  if (length > 0 && needed == 0) Fail(key, "cannot store value " + name + ": it is not UTF-8 text");
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  if (needed > 0) {
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), needed);
  }
  wide.push_back(L'\0');
  return wide;
}

// How long a writer waits for another one to finish; a save takes milliseconds, so a lock held
// for longer is taken to be stuck.
constexpr DWORD kLockWaitMs = 30'000;

// The mutex's name: one per key, in the namespace every session shares (the service runs in
// another session than an administrator's programs).
std::wstring LockName(const std::filesystem::path& key) {
  std::wstring name = L"Global\\Vantrel settings " + SubKey(key);
  std::replace(name.begin() + 7, name.end(), L'\\', L'/');
  return name;
}

}  // namespace

SettingsLock::SettingsLock(const std::filesystem::path& file) {
  // Only SYSTEM and Administrators may take it, as only they may write the key.
  const SecurityDescriptor security(L"D:P(A;;GA;;;SY)(A;;GA;;;BA)");
  if (!security) Fail(file, "cannot lock", static_cast<LSTATUS>(::GetLastError()));
  SECURITY_ATTRIBUTES attributes = security.Attributes();
  UniqueHandle mutex(::CreateMutexW(&attributes, FALSE, LockName(file).c_str()));
  if (!Valid(mutex)) Fail(file, "cannot lock", static_cast<LSTATUS>(::GetLastError()));
  // An abandoned mutex is ours now: its writer died, and each value it wrote landed whole.
  const DWORD waited = ::WaitForSingleObject(mutex.get(), kLockWaitMs);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    Fail(file, "another program has been changing the settings for " +
                   std::to_string(kLockWaitMs / 1000) + " s; nothing was changed");
  }
  handle_ = reinterpret_cast<std::intptr_t>(mutex.release());
}

SettingsLock::~SettingsLock() {
  if (handle_ == kNone) return;
  const auto mutex = reinterpret_cast<HANDLE>(handle_);
  ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
}

// ASCII letters only: the settings' names are ASCII, and so a value stored as "urlupdate"
// is found as "URLUpdate", and written back in place rather than beside it.
bool ValueNameLess::operator()(std::string_view left, std::string_view right) const noexcept {
  return LessIgnoringCase(left, right);
}

bool SettingsFileExists(const std::filesystem::path& file) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, SubKey(file).c_str(), 0, KEY_QUERY_VALUE | kView, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  ::RegCloseKey(key);
  return true;
}

// Also closes a key made before (by an older version, or by hand) to users.
void EnsureSettingsFile(const std::filesystem::path& file) {
  const OpenKey key(file, KEY_QUERY_VALUE | WRITE_DAC);
  const KeySecurity security(file);
  const LSTATUS status = ::RegSetKeySecurity(
      key.Get(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, security.Get());
  if (status != ERROR_SUCCESS) Fail(file, "cannot restrict access", status);
}

StoredValues ReadSettingsFile(const std::filesystem::path& file) {
  OpenKey key(file, KEY_QUERY_VALUE);
  DWORD max_name = 0;
  DWORD max_data = 0;
  LSTATUS status = ::RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, &max_name, &max_data, nullptr, nullptr);
  if (status != ERROR_SUCCESS) Fail(file, "cannot read", status);

  StoredValues values;
  std::vector<wchar_t> name(max_name + 1);
  std::vector<BYTE> data(max_data);
  for (DWORD index = 0;;) {
    DWORD name_length = static_cast<DWORD>(name.size());
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = REG_NONE;
    status = ::RegEnumValueW(key.Get(), index, name.data(), &name_length, nullptr, &type,
                             data.data(), &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_MORE_DATA) {
      // Another program made a value longer while we read; take this one again.
      name.resize(std::max<std::size_t>(name.size() * 2, 256));
      data.resize(std::max<std::size_t>(data.size() * 2, size));
      continue;
    }
    if (status != ERROR_SUCCESS) Fail(file, "cannot read", status);
    values.insert_or_assign(WideToUtf8(std::wstring_view(name.data(), name_length)),
                            FromRegistry(type, data, size));
    ++index;
  }
  return values;
}

// Each value is written on its own: the registry has no transaction over several values,
// but every single write is atomic, values the caller did not change are never touched, and
// the caller's lock keeps other writers of this store out until all are written.
void UpdateSettingsFile(const std::filesystem::path& file, const StoredValues& changes,
                        const SettingsLock&) {
  OpenKey key(file, KEY_SET_VALUE);
  for (const auto& [name, value] : changes) {
    const std::wstring wide_name = StrictWide(file, name, name);
    LSTATUS status = ERROR_SUCCESS;
    switch (value.kind) {
      case StoredValue::Kind::String: {
        const std::wstring text = StrictWide(file, name, value.text);
        status = ::RegSetValueExW(key.Get(), wide_name.c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(text.data()),
                                  static_cast<DWORD>(text.size() * sizeof(wchar_t)));
        break;
      }
      case StoredValue::Kind::Integer: {
        const auto number = static_cast<DWORD>(value.number);
        status = ::RegSetValueExW(key.Get(), wide_name.c_str(), 0, REG_DWORD,
                                  reinterpret_cast<const BYTE*>(&number), sizeof number);
        break;
      }
      case StoredValue::Kind::Other:
        Fail(file, "cannot store value " + name + " of no known type");
    }
    if (status != ERROR_SUCCESS) Fail(file, "cannot store value " + name, status);
  }
}

}  // namespace vantrel::platform
