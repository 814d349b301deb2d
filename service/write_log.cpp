#include <string>

#include "platform/log/log_file.h"
#include "platform/log/standard_error.h"
#include "platform/service/service_install.h"
#include "service/vantrel_service.h"

namespace vantrel {

namespace {

// The journal's priority of a line: failures are errors, the lifecycle is worth a notice,
// events are information and progress and detail are for debugging.
platform::Priority JournalPriority(MessageLevel level, LogKind kind) {
  if (kind == LogKind::Failure) return platform::Priority::Error;
  if (level <= MessageLevel::Lifecycle) return platform::Priority::Notice;
  if (level <= MessageLevel::Event) return platform::Priority::Info;
  return platform::Priority::Debug;
}

// LogSize counts kilobytes; 0 or less is no limit.
std::int64_t LogSizeBytes(std::int32_t log_size) {
  static_assert(Setting(SettingId::LogSize).unit == Unit::Kilobytes);
  return static_cast<std::int64_t>(log_size) * 1024;
}

}  // namespace

void TVantrelService::WriteLog(std::string_view message, MessageLevel level, LogKind kind) {
  if (LevelNumber(level) > Config.LogLevel) return;
  const std::string stamp = "[" + platform::LocalTimestamp() + "] ";
  if (OnLogLine) {
    OnLogLine(stamp + std::string(message));
  } else if (platform::StandardErrorIsJournal()) {
    // The journal stamps the line itself.
    platform::WriteStandardError(message, JournalPriority(level, kind));
  }
  if (Config.LogFile.empty()) return;
  // The file is text: every line end, the message's own included, is CR LF.
  std::string line;
  line.reserve(message.size() + 32);
  line.append(stamp);
  for (char c : message) {
    if (c == '\n') line += '\r';
    line += c;
  }
  line += "\r\n";
  const Error problem =
      platform::AppendToLog(Config.LogDir, Config.LogFile, line, LogSizeBytes(Config.LogSize));
  // Standard error reaches the journal under systemd; Windows discards it, so the event log
  // gets the problem as well. Once per problem, not per line.
  if (problem && problem.message != log_problem_) {
    const std::string report =
        "vantrel: log file " + Config.LogDir + Config.LogFile + ": " + problem.message;
    platform::WriteStandardError(report, platform::Priority::Warning);
    platform::ReportServiceWarning(report);
  }
  log_problem_ = problem.message;
}

}  // namespace vantrel
