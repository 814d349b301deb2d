#include "platform/log/log_file.h"

// windows.h (through win32_text.h) must come before the security headers.
#include "platform/system/win32/security_descriptor.h"
#include "platform/system/win32/win32_text.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <filesystem>

#include "platform/system/paths.h"

namespace vantrel::platform {

namespace {

// `now` in the user locale's short date and long time format; empty when it gives none.
std::string LocaleTimestamp(const SYSTEMTIME& now) {
  wchar_t date[128];
  wchar_t time[128];
  const int date_length = ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr,
                                            date, 128, nullptr);
  const int time_length = ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &now, nullptr, time, 128);
  if (date_length <= 1 || time_length <= 1) return {};
  return WideToUtf8(std::wstring(date) + L" " + time);
}

}  // namespace

std::string LocalTimestamp() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  if (std::string text = LocaleTimestamp(now); !text.empty()) return text;
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear,
                                   now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
  return std::string(text, static_cast<std::size_t>(length));
}

namespace {

struct LocalFreer {
  void operator()(void* memory) const { ::LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalFreer>;

// The log folder itself is created for SYSTEM and Administrators only, with nothing
// inherited: the service account's temporary path is open to every user.
void CreateLogFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder.parent_path(), error);
  const SecurityDescriptor security(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
  if (!security) return;
  SECURITY_ATTRIBUTES attributes = security.Attributes();
  ::CreateDirectoryW(folder.c_str(), &attributes);
}

bool IsReparsePoint(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// SYSTEM, Administrators, or the account this process runs as.
bool TrustedOwner(PSID owner) {
  if (::IsWellKnownSid(owner, WinLocalSystemSid) ||
      ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) {
    return true;
  }
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  const UniqueHandle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(raw, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size == 0 || !::GetTokenInformation(raw, TokenUser, buffer.data(), size, &size)) {
    return false;
  }
  return ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid) != FALSE;
}

// A folder that is a link or junction could redirect our writes; one in the shared temporary
// path that another user owns could have been planted there.
bool SafeFolder(const std::filesystem::path& folder) {
  if (IsReparsePoint(folder)) return false;
  std::error_code error;
  if (!std::filesystem::equivalent(folder.parent_path(), TempPath(), error)) return true;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &raw) != ERROR_SUCCESS) {
    return false;
  }
  const LocalMemory descriptor(raw);
  return owner != nullptr && TrustedOwner(owner);
}

// The log folder as a path: "C:\logs\x\" names the folder "C:\logs\x".
std::filesystem::path FolderPath(std::string_view folder) {
  std::filesystem::path folder_path(Utf8ToWide(folder));
  if (!folder_path.has_filename() && folder_path.has_relative_path()) {
    folder_path = folder_path.parent_path();
  }
  return folder_path;
}

Error UnsafeFolder(const std::filesystem::path& folder) {
  return {ErrorCode::AccessDenied, "the log folder " + WideToUtf8(folder.wstring()) +
                                       " is a link or belongs to another user"};
}

}  // namespace

Error AppendToLog(std::string_view folder, std::string_view file, std::string_view text,
                  std::int64_t rotate_above) {
  const std::filesystem::path folder_path = FolderPath(folder);
  std::error_code error;
  if (!std::filesystem::is_directory(folder_path, error)) CreateLogFolder(folder_path);
  if (!SafeFolder(folder_path)) return UnsafeFolder(folder_path);

  const std::filesystem::path log_path = folder_path / Utf8ToWide(file);
  // The link itself is opened, never its target, and then refused.
  UniqueHandle log(::CreateFileW(log_path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                 nullptr));
  if (!Valid(log)) {
    const DWORD last_error = ::GetLastError();
    return Win32Error("cannot open the log file " + WideToUtf8(log_path.wstring()) + ": ",
                      last_error);
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(log.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return {ErrorCode::AccessDenied,
            "the log file " + WideToUtf8(log_path.wstring()) + " is a link"};
  }
  DWORD written = 0;
  if (!::WriteFile(log.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
    const DWORD last_error = ::GetLastError();
    return Win32Error("cannot write the log file " + WideToUtf8(log_path.wstring()) + ": ",
                      last_error);
  }
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(log.get(), &size)) return {};
  log.reset();

  if (rotate_above > 0 && size.QuadPart > rotate_above) {
    std::filesystem::path backup = log_path;
    backup += L".bak";
    // Replaces an old backup in one step; a link in its place is replaced, not followed.
    if (!::MoveFileExW(log_path.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      const DWORD last_error = ::GetLastError();
      return Win32Error("cannot rotate the log file " + WideToUtf8(log_path.wstring()) + ": ",
                        last_error);
    }
  }
  return {};
}

LogTail ReadLogTail(std::string_view folder, std::string_view file, std::size_t max_bytes) {
  const std::filesystem::path folder_path = FolderPath(folder);
  std::error_code error;
  if (!std::filesystem::is_directory(folder_path, error)) {
    return {{},
            {ErrorCode::NotFound,
             "the log folder " + WideToUtf8(folder_path.wstring()) + " does not exist"}};
  }
  if (!SafeFolder(folder_path)) return {{}, UnsafeFolder(folder_path)};
  const std::filesystem::path log_path = folder_path / Utf8ToWide(file);
  // The link itself is opened, never its target, and then refused.
  UniqueHandle log(::CreateFileW(log_path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!Valid(log)) {
    const DWORD last_error = ::GetLastError();
    return {{},
            Win32Error("cannot open the log file " + WideToUtf8(log_path.wstring()) + ": ",
                       last_error)};
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(log.get(), &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) !=
          0 ||
      ::GetFileType(log.get()) != FILE_TYPE_DISK) {
    return {{},
            {ErrorCode::AccessDenied,
             "the log file " + WideToUtf8(log_path.wstring()) + " is a link or not a file"}};
  }
  const std::uint64_t size =
      (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  const std::uint64_t start = size > max_bytes ? size - max_bytes : 0;
  LARGE_INTEGER offset{};
  offset.QuadPart = static_cast<LONGLONG>(start);
  std::string text(static_cast<std::size_t>(size - start), '\0');
  DWORD got = 0;
  if (!::SetFilePointerEx(log.get(), offset, nullptr, FILE_BEGIN) ||
      !::ReadFile(log.get(), text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) {
    const DWORD last_error = ::GetLastError();
    return {{},
            Win32Error("cannot read the log file " + WideToUtf8(log_path.wstring()) + ": ",
                       last_error)};
  }
  text.resize(got);
  // A line cut by the start is not shown.
  if (start > 0) {
    const std::size_t line_end = text.find('\n');
    text.erase(0, line_end == std::string::npos ? text.size() : line_end + 1);
  }
  return {std::move(text), {}};
}

}  // namespace vantrel::platform
