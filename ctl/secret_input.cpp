#include "ctl/secret_input.h"

#include <istream>
#include <ostream>

#include "platform/system/terminal.h"

namespace vantrel::ctl {

std::optional<std::string> ReadSecret(const std::string& noun, const std::string& prompt,
                                      std::istream& in, std::ostream& err) {
  if (platform::StandardInputIsTerminal()) {
    const std::optional<std::string> first = platform::ReadHiddenLine(prompt);
    if (!first) {
      err << "vantrelctl: no " << noun << " given; nothing stored\n";
      return std::nullopt;
    }
    const std::optional<std::string> again = platform::ReadHiddenLine("Again: ");
    if (again != first) {
      err << "vantrelctl: the two entries differ; nothing stored\n";
      return std::nullopt;
    }
    return first;
  }
  std::string line;
  if (!std::getline(in, line)) {
    err << "vantrelctl: no " << noun << " on standard input; nothing stored\n";
    return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace vantrel::ctl
