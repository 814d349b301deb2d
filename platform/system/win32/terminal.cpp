#include "platform/system/terminal.h"

#include <windows.h>

#include <iostream>

#include "platform/system/win32/win32_text.h"

namespace vantrel::platform {

namespace {

HANDLE StandardInput() { return ::GetStdHandle(STD_INPUT_HANDLE); }

bool IsConsole(HANDLE handle, DWORD& mode) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode) != 0;
}

// One line typed at the console, as UTF-16 so that any character comes through whatever the
// console's code page; the line end is dropped. Empty when the input ended.
std::optional<std::wstring> ReadConsoleLine(HANDLE console) {
  std::wstring line;
  wchar_t buffer[256];
  for (;;) {
    DWORD read = 0;
    if (!::ReadConsoleW(console, buffer, static_cast<DWORD>(std::size(buffer)), &read, nullptr) ||
        read == 0) {
      if (line.empty()) return std::nullopt;
      break;
    }
    line.append(buffer, read);
    if (line.back() == L'\n') break;
  }
  while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
  return line;
}

}  // namespace

bool StandardInputIsTerminal() {
  DWORD mode = 0;
  return IsConsole(StandardInput(), mode);
}

std::optional<std::string> ReadHiddenLine(std::string_view prompt) {
  std::cerr << prompt << std::flush;
  const HANDLE console = StandardInput();
  DWORD saved = 0;
  if (!IsConsole(console, saved)) {
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    std::cerr << "\n";
    if (!read) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  // Line input stays on, so the console still edits the line; only the echo goes.
  ::SetConsoleMode(console, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  const std::optional<std::wstring> line = ReadConsoleLine(console);
  ::SetConsoleMode(console, saved);
  // The Enter the user typed was not echoed.
  std::cerr << "\n";
  if (!line) return std::nullopt;
  return WideToUtf8(*line);
}

}  // namespace vantrel::platform
