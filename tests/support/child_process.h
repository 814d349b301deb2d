#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

// A program run by a test, with extra environment variables and its standard output and
// error captured to files. Killed (SIGKILL) and reaped on destruction if still running.
class ChildProcess {
 public:
  // Standard input reads `input_file`.
  ChildProcess(const std::vector<std::string>& argv,
               const std::map<std::string, std::string>& environment,
               const std::filesystem::path& output_folder,
               const std::filesystem::path& input_file = "/dev/null");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int signal) const;
  // The exit status, or empty when it has not ended within `timeout` (or died by a signal:
  // then 128 + the signal number).
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  std::filesystem::path stdout_;
  std::filesystem::path stderr_;
};

// How a program that ran to its end went.
struct ProgramRun {
  std::optional<int> status;  // empty when it did not end within the time allowed
  std::string out;
  std::string err;
};

// Runs `argv` to its end (killed after `timeout`), with `input` as its standard input; its
// output files go to `output_folder`.
ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& environment,
                      const std::filesystem::path& output_folder, const std::string& input = "",
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Polls `condition` every 10 ms until it holds or `timeout` passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// A datagram socket that receives what a service sends through sd_notify; pass Address() as
// NOTIFY_SOCKET.
class NotifyListener {
 public:
  explicit NotifyListener(const std::filesystem::path& socket_path);
  ~NotifyListener();
  NotifyListener(const NotifyListener&) = delete;
  NotifyListener& operator=(const NotifyListener&) = delete;

  std::string Address() const { return path_.string(); }
  // Waits for the next message that contains `text`; false after `timeout`.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout);

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// The log lines of a log file without their "[time] " prefix and CR LF.
std::vector<std::string> LogMessages(const std::filesystem::path& log_file);
// The same, and the file removed, so that the next call sees only what was logged since.
std::vector<std::string> TakeLogMessages(const std::filesystem::path& log_file);

}  // namespace vantrel::test
