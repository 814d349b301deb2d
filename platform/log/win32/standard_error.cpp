#include "platform/log/standard_error.h"

#include <iostream>
#include <string>

namespace vantrel::platform {

// A Windows service has no standard error anybody reads; its reports are its log file.
bool StandardErrorIsJournal() { return false; }

void WriteStandardError(std::string_view text, Priority) {
  std::string lines(text);
  if (lines.empty() || lines.back() != '\n') lines += '\n';
  std::cerr << lines << std::flush;
}

}  // namespace vantrel::platform
