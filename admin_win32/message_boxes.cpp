#include "admin_win32/message_boxes.h"

#include "platform/system/win32/win32_text.h"

namespace vantrel {

void ModalMessageBoxes::Show(HWND owner, const std::string& text) {
  ::MessageBoxW(owner, platform::Utf8ToWide(text).c_str(), L"Vantrel Admin", MB_OK);
}

}  // namespace vantrel
