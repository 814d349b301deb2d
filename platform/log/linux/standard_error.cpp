#include "platform/log/standard_error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vantrel::platform {

bool StandardErrorIsJournal() {
  // "device:inode" of the stream systemd connected; a program it started may have moved
  // standard error elsewhere since, so the descriptor must still be that stream.
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat info {};
  return ::fstat(STDERR_FILENO, &info) == 0 && info.st_dev == device && info.st_ino == inode;
}

void WriteStandardError(std::string_view text, Priority priority) {
  const std::string prefix =
      StandardErrorIsJournal() ? "<" + std::to_string(static_cast<int>(priority)) + ">" : "";
  std::string lines;
  lines.reserve(text.size() + 8);
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines += prefix;
    lines.append(text.substr(start, end == std::string_view::npos ? end : end - start));
    lines += '\n';
    if (end == std::string_view::npos || end + 1 == text.size()) break;
    start = end + 1;
  }
  // Written as one piece, so that another thread's lines never land in the middle.
  std::size_t done = 0;
  while (done < lines.size()) {
    const ssize_t wrote = ::write(STDERR_FILENO, lines.data() + done, lines.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
  }
}

}  // namespace vantrel::platform
