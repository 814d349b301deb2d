#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

// What the tests of both systems take from child_process.h: waiting on a condition and
// reading the service's log.
namespace vantrel::test {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<std::string> LogMessages(const std::filesystem::path& log_file) {
  std::vector<std::string> messages;
  const std::string content = ReadFile(log_file);
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find("\r\n", start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    if (line.starts_with("[")) {
      auto close = line.find("] ");
      if (close != std::string::npos) line = line.substr(close + 2);
    }
    messages.push_back(line);
    start = end + 2;
  }
  return messages;
}

std::vector<std::string> TakeLogMessages(const std::filesystem::path& log_file) {
  std::vector<std::string> messages = LogMessages(log_file);
  std::filesystem::remove(log_file);
  return messages;
}

}  // namespace vantrel::test
