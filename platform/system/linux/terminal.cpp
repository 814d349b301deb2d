#include "platform/system/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace vantrel::platform {

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

std::optional<std::string> ReadHiddenLine(std::string_view prompt) {
  std::cerr << prompt << std::flush;
  termios saved{};
  const bool have_modes = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (have_modes) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (have_modes) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  // The Enter the user typed was not echoed.
  std::cerr << "\n";
  if (!read) return std::nullopt;
  return line;
}

}  // namespace vantrel::platform
