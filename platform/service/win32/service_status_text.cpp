#include "platform/service/win32/service_status_text.h"

#include <algorithm>
#include <cstring>

#include "platform/system/win32/security_descriptor.h"

namespace vantrel::platform {

namespace {

constexpr wchar_t kMappingName[] = L"Global\\VantrelService.Status";

// The shared memory: a sequence number that is odd while the writer changes the text, so
// that a reader never takes half of an old text and half of a new one.
struct SharedText {
  volatile LONG sequence;
  char text[1020];  // UTF-8, NUL-terminated
};

// The service's account writes, administrators read, nobody else sees it.
constexpr wchar_t kMappingSecurity[] = L"D:P(A;;GA;;;SY)(A;;GR;;;BA)";

}  // namespace

StatusTextPublisher::~StatusTextPublisher() {
  if (view_ != nullptr) ::UnmapViewOfFile(view_);
}

void StatusTextPublisher::Publish(const std::string& text) {
  if (view_ == nullptr) {
    if (text.empty()) return;
    const SecurityDescriptor security(kMappingSecurity);
    if (!security) return;
    SECURITY_ATTRIBUTES attributes = security.Attributes();
    mapping_.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0,
                                        sizeof(SharedText), kMappingName));
    // Making one needs the right to make global names, which services have and users
    // outside the console session lack; a status query still holding the one of the service's
    // previous run passes it on.
    if (!Valid(mapping_)) return;
    view_ = ::MapViewOfFile(mapping_.get(), FILE_MAP_WRITE, 0, 0, sizeof(SharedText));
    if (view_ == nullptr) {
      mapping_.reset();
      return;
    }
  }
  auto* shared = static_cast<SharedText*>(view_);
  const std::size_t length = std::min(text.size(), sizeof shared->text - 1);
  ::InterlockedIncrement(&shared->sequence);
  std::memcpy(shared->text, text.data(), length);
  shared->text[length] = '\0';
  ::InterlockedIncrement(&shared->sequence);
}

std::string ReadServiceStatusText() {
  const UniqueHandle mapping(::OpenFileMappingW(FILE_MAP_READ, FALSE, kMappingName));
  if (!Valid(mapping)) return {};
  const void* view = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, sizeof(SharedText));
  if (view == nullptr) return {};
  const auto* shared = static_cast<const SharedText*>(view);
  std::string text;
  // The writer holds the text for a few microseconds; a reader that keeps meeting a change
  // gives up rather than wait.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const LONG before = shared->sequence;
    ::MemoryBarrier();
    if (before % 2 != 0) {
      ::Sleep(1);
      continue;
    }
    char copy[sizeof shared->text];
    std::memcpy(copy, shared->text, sizeof copy);
    ::MemoryBarrier();
    if (shared->sequence == before) {
      copy[sizeof copy - 1] = '\0';
      text = copy;
      break;
    }
  }
  ::UnmapViewOfFile(view);
  return text;
}

}  // namespace vantrel::platform
