#include <iostream>
#include <string>

#include "platform/log_file.h"
#include "service/vantrel_service.h"

namespace vantrel {

void TVantrelService::WriteLog(std::string_view message, std::int32_t level) {
  if (level > LogLevel) return;
  if (LogFile.empty()) return;
  // The file is text: every line end, the message's own included, is CR LF.
  std::string line;
  line.reserve(message.size() + 32);
  line.append("[").append(platform::LocalTimestamp()).append("] ");
  for (char c : message) {
    if (c == '\n') line += '\r';
    line += c;
  }
  line += "\r\n";
  const std::string problem =
      platform::AppendToLog(LogDir, LogFile, line, static_cast<std::int64_t>(LogSize) * 1024);
  // Standard error reaches the journal under systemd; once per problem, not per line.
  if (problem != log_problem_ && !problem.empty()) {
    std::cerr << "vantrel: log file " << LogDir << LogFile << ": " << problem << std::endl;
  }
  log_problem_ = problem;
}

}  // namespace vantrel
