// Takes a picture of each page of the installer as a user goes through it (the folder, the
// finished installation, the finish page with "Open Vantrel Admin"), as BMP files, for
// scripts/screenshots-windows. It installs for real into the prefix it runs in, and ends the
// installer on its finish page without opening the window.
// Usage: installer_screenshots INSTALLER OUTPUT_FOLDER
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/windows/window_picture.h"

namespace {

struct Search {
  DWORD process;
  HWND found;
};

// The installer's visible top-level window.
HWND InstallerWindow(DWORD process) {
  Search search{process, nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto& wanted = *reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner != wanted.process || !::IsWindowVisible(window)) return TRUE;
        wanted.found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits until the Next button (id 1) is enabled, which each page shows once it is ready.
bool WaitUntilReady(DWORD process, HWND& window) {
  for (int tries = 0; tries < 600; ++tries) {
    window = InstallerWindow(process);
    const HWND next = window ? ::GetDlgItem(window, IDOK) : nullptr;
    if (next != nullptr && ::IsWindowEnabled(next)) {
      ::Sleep(1000);  // the page's last paint
      return true;
    }
    ::Sleep(100);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: installer_screenshots INSTALLER OUTPUT_FOLDER\n");
    return 2;
  }
  std::wstring command = L"\"" + std::filesystem::path(argv[1]).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
    std::fprintf(stderr, "cannot start the installer\n");
    return 1;
  }
  const char* pages[] = {"installer-1-folder", "installer-2-installed", "installer-3-finish"};
  int status = 0;
  for (const char* page : pages) {
    HWND window = nullptr;
    if (!WaitUntilReady(started.dwProcessId, window) ||
        !vantrel::test::SaveWindow(window,
                                   std::filesystem::path(argv[2]) / (std::string(page) + ".bmp"))) {
      std::fprintf(stderr, "no picture of %s\n", page);
      status = 1;
      break;
    }
    if (page == pages[2]) break;
    const HWND next = ::GetDlgItem(window, IDOK);
    ::PostMessageW(next, BM_CLICK, 0, 0);
    // The next page disables the button while it works (the installation), for a while.
    for (int tries = 0; tries < 30 && ::IsWindowEnabled(next); ++tries) ::Sleep(100);
  }
  // Ended on its finish page, so that the window does not open.
  ::TerminateProcess(started.hProcess, 0);
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return status;
}
