#pragma once

#include <windows.h>

#include <filesystem>

namespace vantrel::test {

// The window as the screen shows it, frame included, as a 24-bit BMP file; false when it
// could not be taken or written.
bool SaveWindow(HWND window, const std::filesystem::path& file);

}  // namespace vantrel::test
