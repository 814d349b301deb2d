#include <string>

#include "platform/log_file.h"
#include "service/vantrel_service.h"

namespace vantrel {

void TVantrelService::WriteLog(std::string_view message, std::int32_t level) {
  if (level > LogLevel) return;
  const std::string stamp = "[" + platform::LocalTimestamp() + "] ";
  if (OnLogLine) OnLogLine(stamp + std::string(message));
  if (LogFile.empty()) return;
  // The file is text: every line end, the message's own included, is CR LF.
  std::string line;
  line.reserve(message.size() + 32);
  line.append(stamp);
  for (char c : message) {
    if (c == '\n') line += '\r';
    line += c;
  }
  line += "\r\n";
  platform::AppendToLog(LogDir, LogFile, line, static_cast<std::int64_t>(LogSize) * 1024);
}

}  // namespace vantrel
